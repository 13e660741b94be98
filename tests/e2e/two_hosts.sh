#!/usr/bin/env bash
# Two consoles side by side, started with --host for two hosts that one ssh configuration maps
# to two demo hosts: each window shows its own host's state and its keys reach only that host.
#
#   two_hosts.sh CONSOLE GUI_SESSION DEMO_HOST SCREENS
if [ -z "${DISPLAY:-}" ]; then
  # Room for both windows (1100 pixels wide each) next to each other.
  exec xvfb-run -a -s "-screen 0 2240x760x24" "$0" "$@"
fi
source "$(dirname "$0")/../support/e2e_lib.sh"
keep_screens "$4/two-hosts"

# Each host keeps its own state; its game server runs while host/NAME/running exists (game-a's
# at first, game-b's not).
readable_session "$2"
for name in a b; do
  mkdir -p "$work/host/$name"
  chmod 777 "$work/host/$name"
  printf '#!/bin/sh\nexec test -e %q\n' "$work/host/$name/running" >"$work/status-$name"
  chmod 755 "$work/status-$name"
  session_tool "game-$name" --state-dir "$work/host/$name/state" \
    --settings-file "$work/host/$name/game-settings.json" --status-command "$work/status-$name"
done
touch "$work/host/a/running"
start_host PATH_DIR "$3" "game-a=$work/game-a" "game-b=$work/game-b"

# Each console's window, found by its process.
console_pids=()
declare -A windows
start_for() {  # NAME
  PATH="$PATH_DIR:$PATH" without_host_fds "$1" --host "game-$2" >"$work/console-$2.log" 2>&1 &
  console_pids+=($!)
  background_pids+=($!)
}
window_of() {  # NAME PID
  local found
  found=$(xdotool search --all --onlyvisible --pid "$2" --name "^Vantelo" 2>/dev/null | head -1)
  [ -n "$found" ] && windows[$1]=$found
}
title_of() { xdotool getwindowname "${windows[$1]}" 2>/dev/null; }
title_is() { [ "$(title_of "$1")" = "$2" ]; }
selected() {  # NAME
  jq -e '.frames[-1].selected' "$work/host/$1/state/session.json" 2>/dev/null
}
selected_is() { [ "$(selected "$1")" = "$2" ]; }
e2e_diagnose() {
  for name in a b; do
    echo "--- game-$name: title \"$(title_of "$name")\", selected $(selected "$name")"
    tail -5 "$work/console-$name.log" 2>/dev/null
  done
}

start_for "$1" a
start_for "$1" b
wait_for 60 window_of a "${console_pids[0]}" || fail "the console for game-a opened no window"
wait_for 60 window_of b "${console_pids[1]}" || fail "the console for game-b opened no window"
xdotool windowmove --sync "${windows[a]}" 0 0
xdotool windowmove --sync "${windows[b]}" 1120 0
wait_for 60 title_is a "Vantelo · yrn · host running · game-a" ||
  fail "the game-a window does not show its running host"
wait_for 60 title_is b "Vantelo · yrn · host stopped · game-b" ||
  fail "the game-b window does not show its stopped host"
ok "each window shows its own host and names it"

# Keys in one window move only its host's menu.
wait_for 10 selected_is a 0 && wait_for 10 selected_is b 0 || fail "the hosts did not start on their first row"
xdotool windowfocus --sync "${windows[a]}"
key Down
wait_for 10 selected_is a 1 || fail "a key in the game-a window did not reach game-a"
xdotool windowfocus --sync "${windows[b]}"
key Down Down
wait_for 10 selected_is b 2 || fail "keys in the game-b window did not reach game-b"
selected_is a 1 || fail "keys in the game-b window reached game-a"
ok "keys in each window reach only its host"

# Each follows its host: game-a's server stops, game-b's starts.
rm "$work/host/a/running"
touch "$work/host/b/running"
wait_for 20 title_is a "Vantelo · yrn · host stopped · game-a" ||
  fail "the game-a window did not follow its host"
wait_for 20 title_is b "Vantelo · yrn · host running · game-b" ||
  fail "the game-b window did not follow its host"
sleep 1
shot "$screens/both.png" || fail "no screenshot"
echo "     screenshot $screens/both.png"
ok "each window follows its own host's changes"
e2e_done
