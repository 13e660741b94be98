#!/usr/bin/env bash
# The History screen on the real console (which logs in as yrn and starts gui-session as kollum
# through sudo), with keys only: two changes applied, History opened from the room, both
# entries listed newest first with what they changed, the second's settings beside what they
# were, the first restored (the console shows its settings with the "Settings changed" notice)
# and applied; `gui-session history` then lists three Applies, the last one bringing the first
# settings back. Screenshots of each screen stay beside the operator's transcript.
#
#   history_screen.sh CONSOLE GUI_SESSION DEMO_HOST SCREENS
source "$(dirname "$0")/../support/e2e_lib.sh"
keep_screens "$4/history-screen"

start_operator_host "$2" "$3" "$screens/operator.txt"
start_console "$1" "$PATH_DIR"
wait_state room || fail "the console never reached the room"

# The selected history row's highlight covers the row's left part, ROW rows below the list's top.
history_row_point() {  # ROW
  screen_point 300 $((158 + 40 * $1))
}

# Two changes applied: Round Time 10 → 15, then Number of Rounds 3 → 5.
walk_to_tdm
key Right Right Right Right Right
wait_state tdm '.draft.tdm.minutes == 15' || fail "Right did not raise the round time to 15"
key Down Down Down x
wait_for 15 applied || fail "the first Apply did not apply"
key Up Up Right Right
wait_state tdm '.draft.tdm.rounds == 5' || fail "Right did not raise the rounds to 5"
key Down Down x
wait_for 15 applied || fail "the second Apply did not apply"
ok "two changes applied from the console"

# Back to the room, and History (E, the key of the pad's R1).
key c c c
wait_state room || fail "back did not lead to the room"
key e
wait_state history || fail "E on the room did not open the History"
read -r x y <<<"$(history_row_point 0)" || fail "no screen point for the list"
screenshot 1-history-list "$x" "$y"
ok "History lists the Applies"

# The newest entry: its settings, the rounds beside what they were.
key x
wait_state history-entry '.frames[-1].history_entry == 2' || fail "confirm did not open entry 2"
screenshot 2-entry-2
ok "entry 2 shows its settings and what it changed"

# The first entry, restored with its confirmation: the room shows its settings, not applied.
key c Down x
wait_state history-entry '.frames[-1].history_entry == 1' || fail "Down and confirm did not open entry 1"
key x
wait_state history-restore || fail "confirm on the entry did not ask to restore it"
screenshot 3-confirm
key x
wait_state room '.draft.tdm.rounds == 3 and .draft.tdm.minutes == 15 and .applied_revision != .settings_revision' ||
  fail "the restore did not make entry 1 the draft"
screenshot 4-restored
wait_for 10 shot_notice "$screens/4-restored.png" || fail "the console shows no notice for the restore"
ok "entry 1 restored from the console, shown as not applied"

# Applied from the console.
key Down Down Down Down x
wait_state rotation || fail "Next did not open the rotation after the restore"
key Down Down x
wait_state settings || fail "Next on the rotation did not open the settings after the restore"
key Down Down x
wait_for 15 applied || fail "the Apply of the restored settings did not apply"
jq -e '.tdm.rounds == 3 and .tdm.minutes == 15' "$work/host/game-settings.json" >/dev/null ||
  fail "the settings file does not hold the restored settings"
screenshot 5-applied
notice_shown "$screens/5-applied.png" && fail "the notice stayed after the Apply"
ok "the restored settings applied from the console"

history=$(operator history) || fail "history failed: $history"
[ "$(grep -cE '^[0-9]+  ' <<<"$history")" -eq 3 ] || fail "history does not hold three entries: $history"
grep -qE '^3  .* UTC  yrn \(console [0-9a-f]{8}…\)  applied  Number of Rounds 5 → 3 times$' <<<"$history" ||
  fail "history does not show the third Apply: $history"
ok "gui-session history lists three Applies, the last with the first settings back"
echo "     transcript $transcript"
e2e_done
