#!/usr/bin/env bash
# The operator's walk on the real console: the settings changed and applied twice from the
# console (which logs in as yrn and starts gui-session as kollum through sudo), the history
# listed, its first entry restored by the operator and shown by the console with its "Settings
# changed" notice, applied again from the console, and the console seen by `gui-session status`
# while it is open. The operator runs the commands as the tool's account through sudo, as the
# README shows; their output is kept beside the screenshots as operator.txt.
#
#   operator.sh CONSOLE GUI_SESSION DEMO_HOST SCREENS
source "$(dirname "$0")/../support/e2e_lib.sh"
keep_screens "$4/operator"

start_operator_host "$2" "$3" "$screens/operator.txt"
start_console "$1" "$PATH_DIR"
wait_state room || fail "the console never reached the room"

# Room → rotation → settings → Team Deathmatch, with keys.
walk_to_tdm
ok "room → rotation → settings → Team Deathmatch"

# First change: Round Time 10 → 15 minutes, applied (the Apply row is the fourth below).
key Right Right Right Right Right
wait_state tdm '.draft.tdm.minutes == 15' || fail "Right did not raise the round time to 15"
key Down Down Down
wait_state tdm '.frames[-1].selected == 4' || fail "the Apply row was not selected"
key x
wait_for 15 applied || fail "the first Apply did not apply"
screenshot 1-first-apply
notice_shown "$screens/1-first-apply.png" && fail "a notice shows although the settings are applied"
# Second change: Number of Rounds 3 → 5, applied.
key Up Up Right Right
wait_state tdm '.draft.tdm.rounds == 5' || fail "Right did not raise the rounds to 5"
key Down Down
wait_state tdm '.frames[-1].selected == 4' || fail "the Apply row was not selected again"
key x
wait_for 15 applied || fail "the second Apply did not apply"
[ "$(wc -l <"$work/host/hook-runs")" -eq 2 ] || fail "the hook did not run once per Apply"
ok "two changes applied from the console"

history=$(operator history) || fail "history failed: $history"
grep -qE '^2  .* UTC  yrn \(console [0-9a-f]{8}…\)  applied  Number of Rounds 3 → 5 times$' <<<"$history" ||
  fail "history does not show the second Apply: $history"
grep -qE '^1  .* UTC  yrn \(console [0-9a-f]{8}…\)  applied  —$' <<<"$history" ||
  fail "history does not show the first Apply: $history"
ok "history lists both Applies, newest first"

# The operator restores entry 1: the console shows its settings with the notice.
restored=$(operator restore 1) || fail "restore failed: $restored"
grep -q "^Entry 1's settings are now the draft: Number of Rounds 5 → 3 times.$" <<<"$restored" ||
  fail "restore did not say what changed: $restored"
wait_state tdm '.draft.tdm.rounds == 3 and .draft.tdm.minutes == 15 and .applied_revision != .settings_revision' ||
  fail "the restored settings are not the draft"
revision=$(state '.settings_revision')
screenshot 2-restored-with-notice
wait_for 10 shot_notice "$screens/2-restored-with-notice.png" || fail "the console shows no notice for the restore"
ok "restore 1: the console shows the first settings, not applied"

# Applied from the console: its selection is still on Apply.
state_is '.frames[-1].selected == 4' || fail "the console's selection left the Apply row"
since=$(host_ms)
key x
wait_for 15 applied || fail "the console's Apply of the restored settings did not apply"
state_is ".applied_revision == $revision" || fail "the Apply did not apply the restored revision"
jq -e '.tdm.rounds == 3 and .tdm.minutes == 15' "$work/host/game-settings.json" >/dev/null ||
  fail "the settings file does not hold the restored settings"
screenshot 3-restored-applied
notice_shown "$screens/3-restored-applied.png" && fail "the notice stayed after the Apply"
ok "the restored settings applied from the console"

# Status while the console is open (once it has reported itself since), and the history with
# the third Apply.
wait_report tdm "$since" || fail "no readiness report since the Apply"
status=$(operator status) || fail "status failed: $status"
grep -q '^Game server: running$' <<<"$status" || fail "status does not see the server running: $status"
grep -q '^Draft: as applied$' <<<"$status" || fail "status does not see the draft as applied: $status"
grep -qE '^Last Apply: 3, .* UTC, yrn \(console [0-9a-f]{8}…\), applied$' <<<"$status" ||
  fail "status does not show the last Apply: $status"
grep -qE '^  yrn  console [0-9a-f]{8}…  page tdm  UI [^ ]+  input keyboard  window [0-9]+×[0-9]+  last request [0-9] s ago$' \
  <<<"$status" || fail "status does not show the open console: $status"
history=$(operator history) || fail "history failed: $history"
grep -qE '^3  .* UTC  yrn \(console [0-9a-f]{8}…\)  applied  Number of Rounds 5 → 3 times$' <<<"$history" ||
  fail "history does not show the third Apply: $history"
operator show 3 >/dev/null || fail "show 3 failed"
ok "status sees the open console; history shows the restored settings applied"
echo "     transcript $transcript"
e2e_done
