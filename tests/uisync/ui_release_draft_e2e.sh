#!/usr/bin/env bash
# A UI release published while a game name is half typed: the real console under Xvfb, its
# system ssh link reaching gui-session through a real sshd on 127.0.0.1 and sudo, gui-session
# offering the bundles of its releases folder.
#
#   ui_release_draft_e2e.sh CONSOLE MAKE_UI_BUNDLE SESSION_PROGRAM PAGE_DIR DEMO_HOST [SHOTS_DIR]
#
# The room's name editor is opened and part of a name typed with keys; a release (the built
# page, its readiness version marked) is dropped into the releases folder. The console takes it
# at its next check, hands off and reloads; the new page reports itself to the host, shows the
# editor with the half-typed text and the caret where it was, and the rest of the name typed
# there is stored as the room's name.
source "$(dirname "$0")/../support/e2e_lib.sh"
console=$1 make_ui_bundle=$2 session_program=$3 page_dir=$4 demo_host=$5
keep_screens "${6:-}"

host=$work/host
# The tool makes its state directory itself, as kollum, in host/ (which kollum may write).
mkdir -p "$host/releases"
chmod 755 "$host/releases"
readable_session "$session_program"
session_tool gui-session --state-dir "$host/state" --releases "$host/releases"

# The page versions of the readiness reports the host has recorded.
ready_versions() { jq -r '.[].version' "$host/state/consoles.json" 2>/dev/null; }
e2e_diagnose() {
  echo "--- host state: page $(state '.frames[-1].page'), editor $(state '.editor'), name $(state '.draft.name')"
  echo "--- readiness reports:"
  jq -c '.[] | {version, instance, page}' "$host/state/consoles.json" 2>/dev/null
  echo "--- hosts:"
  cat "$work/hosts.log"
}

# The release: the built page whose readiness reports carry a version of its own, so that the
# host can tell which page it talks to.
built_version=$(built_page_version "$page_dir")
release_version="$built_version+draft-e2e"
marked_page "$page_dir" "$work/release" draft-e2e

start_host PATH_DIR "$demo_host" "$work/gui-session"
start_console "$console" "$PATH_DIR"

# The first readiness report comes with the first sync check; the next check is 30 s later.
ready_with() { ready_versions | grep -qxF "$1"; }
wait_for 60 ready_with "$built_version" || fail "the built-in page never reported ready"
wait_state room || fail "the session did not start on the room"
ok "connected: the built-in page on the room"

# The name row is selected first: confirm opens its editor, whose edit field takes the keys.
xdotool windowfocus --sync "$window" || fail "the window did not take the focus"
key x
editor_open() { [ "$(state '.editor.field')" = 0 ]; }
wait_for 10 editor_open || fail "the name editor did not open"
old_name=$(state '.editor.text')
key $(printf 'BackSpace %.0s' $(seq ${#old_name}))
xdotool type --delay 60 "Kest"
editor_text() { [ "$(state '.editor.text')" = "$1" ]; }
wait_for 10 editor_text "Kest" || fail "typing did not reach the host: '$(state '.editor.text')'"
ok "the name editor open with the half-typed name 'Kest'"
screenshot half-typed-before-release

publish "$make_ui_bundle" "$work/release" "$host/releases" draft-release
wait_for 60 ready_with "$release_version" ||
  fail "the published release did not reach the console"
ok "the release published on the host was taken, handed off, reloaded and reported ready"

# The new page draws the editor from the host's state: the text typed before the reload is
# there, with the caret after it, and the field takes further keys.
[ "$(state '.editor.text')" = "Kest" ] && [ "$(state '.editor.start')" = 4 ] ||
  fail "the half-typed name did not survive the reload"
screenshot half-typed-after-reload
xdotool windowfocus --sync "$window"
xdotool type --delay 60 "rel Bay"
wait_for 10 editor_text "Kestrel Bay" ||
  fail "typing after the reload went astray: '$(state '.editor.text')'"
xdotool key Return
name_stored() { [ "$(state '.draft.name')" = "Kestrel Bay" ] && [ "$(state '.editor')" = null ]; }
wait_for 10 name_stored || fail "finishing the edit did not store the name"
ok "the name finished after the reload is stored: 'Kestrel Bay'"
screenshot name-stored
e2e_done
