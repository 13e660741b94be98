#!/usr/bin/env bash
# The desktop notifications of the real console, on a desktop of its own: a private X server
# with a window manager (openbox), a private session bus with a real notification service
# (dunst, which draws on the X display), and dbus-monitor recording every Notify call. The host
# is the demo's: our gui-session started by the demo's stand-in for ssh, its game server
# "running" while host/server-running exists; a second console is a second gui-session on the
# same state, driven through the protocol.
#
#   1. Minimised: a stop of the game server gives exactly one "stopped" notification naming the
#      host within 2 s, its start one "started", a second console's Apply one, a link lost for
#      more than 10 s one and its return one; clicking a notification brings the window back.
#   2. Focused: a stop is told all the same; a start and another console's Apply are not.
#   3. --notify=none: nothing at all.
#   4. Minimised: a UI release whose page never comes up gives one "rolled back" notification,
#      a release whose page comes up and confirms it one "new page".
#
#   alerts.sh CONSOLE GUI_SESSION DEMO_SSH MAKE_UI_BUNDLE PAGE_DIR SCREENS
if [ -z "${ALERTS_PRIVATE_BUS:-}" ]; then
  # Never the caller's desktop: the script's own X server (e2e_lib starts it) and session bus.
  exec env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS ALERTS_PRIVATE_BUS=1 \
    dbus-run-session -- "$0" "$@"
fi
source "$(dirname "$0")/../support/e2e_lib.sh"
source "$(dirname "$0")/../../scripts/demo-host.sh"
keep_screens "$6/alerts"
console=$1 tool=$2 demo_ssh=$3 make_ui_bundle=$4 page_dir=$5
host=vantelo-host  # the build's default host, which the demo's ssh answers for

# --- the desktop --------------------------------------------------------------------------

wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
start_background openbox --sm-disable
wait_for 20 wm_ready || fail "openbox did not start"

cat >"$work/dunstrc" <<'DUNSTRC'
[global]
    monitor = 0
    follow = none
    width = 460
    height = 140
    origin = top-right
    offset = 10x10
    font = DejaVu Sans 11
    frame_width = 2
    mouse_left_click = do_action, close_current
    show_indicators = no
[urgency_low]
    timeout = 0
[urgency_normal]
    timeout = 0
[urgency_critical]
    timeout = 0
DUNSTRC
service_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null |
    grep -q 'boolean true'
}
start_background dunst -config "$work/dunstrc"
wait_for 20 service_up || fail "dunst did not take the notification service's name"

calls=$work/notify-calls.log
start_background sh -c "exec dbus-monitor --session \
  \"type='method_call',interface='org.freedesktop.Notifications',member='Notify'\" >'$calls'"
monitoring() { [ -s "$calls" ]; }
wait_for 20 monitoring || fail "dbus-monitor did not start"

# How many Notify calls carried SUMMARY (all of them without one).
notified() {  # [SUMMARY]
  if [ -n "${1:-}" ]; then
    grep -cF "string \"$1\"" "$calls"
  else
    grep -c 'member=Notify' "$calls"
  fi
}
count_is() { [ "$(notified "${2:-}")" -eq "$1" ]; }  # COUNT [SUMMARY]
# Waits up to SECONDS for the count of SUMMARY to reach COUNT, then a moment longer to see that
# no second one follows.
expect_notified() {  # COUNT SECONDS SUMMARY WHAT
  wait_for "$2" count_is "$1" "$3" || fail "$4: $(notified "$3") notifications \"$3\", not $1"
  sleep 1
  count_is "$1" "$3" || fail "$4: $(notified "$3") notifications \"$3\", not $1"
}

# --- the host -----------------------------------------------------------------------------

demo_host_files "$work" || fail "no demo host files"
mkdir -p "$work/bin"
# The demo's ssh, which refuses every login while $work/down exists (a host that is away).
printf '#!/bin/sh\n[ -e %q ] && exit 255\nexec %q %q %q "$@"\n' "$work/down" "$demo_ssh" "$tool" \
  "$work/gui-session.json" >"$work/bin/ssh"
chmod 755 "$work/bin/ssh"
server_stops() { rm -f "$work/host/server-running"; }
server_starts() { touch "$work/host/server-running"; }

# A second console on the same host: its own gui-session, spoken to line by line.
second_sequence=0
second_console() {
  coproc SECOND { exec "$tool" --config "$work/gui-session.json" 2>>"$work/second.log"; }
  second_ask '{"op":"session"}'
}
second_ask() {  # REQUEST
  printf '%s\n' "$1" >&"${SECOND[1]}"
  IFS= read -r -t 20 second_answer <&"${SECOND[0]}" || fail "the second console's tool did not answer"
  jq -e '.ok' <<<"$second_answer" >/dev/null || fail "the second console's tool refused: $second_answer"
}
second_key() {  # ACTION...
  local action context
  for action in "$@"; do
    context=$(jq -c '.value.menu.context' <<<"$second_answer")
    second_sequence=$((second_sequence + 1))
    second_ask "$(jq -nc --arg action "$action" --argjson context "$context" \
      --argjson sequence "$second_sequence" \
      '{op: "session", event: {action: $action, instance: "second-console", sequence: $sequence, context: $context}}')"
  done
}
second_page() { jq -r '.value.menu.page' <<<"$second_answer"; }
# From the room: rotation → settings → Team Deathmatch, one more minute of round time, Apply.
second_console_applies() {
  local revision
  revision=$(state '.applied_revision')
  # Back to the room, where the shared menu may have been left.
  second_ask '{"op":"session"}'
  while [ "$(second_page)" != room ]; do
    ((second_sequence < 100)) || fail "the second console cannot get back to the room"
    second_key back
  done
  second_key down down down down confirm
  [ "$(second_page)" = rotation ] || fail "the second console did not reach the rotation"
  second_key down down confirm
  [ "$(second_page)" = settings ] || fail "the second console did not reach the settings"
  second_key down confirm
  [ "$(second_page)" = tdm ] || fail "the second console did not reach the Team Deathmatch values"
  second_key right down down down confirm
  state_is ".applied_revision != $revision" || fail "the second console's Apply did not apply"
}
second_console

# --- the console --------------------------------------------------------------------------

hidden() { xprop -id "$window" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_HIDDEN; }
active() { xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | grep -qi "$(printf '0x%x' "$window")"; }
shown_and_active() { ! hidden && active; }
title_says() { [[ "$(window_title)" == "Vantelo · yrn · host $1"* ]]; }
# The console (with ARGS), up and showing the host's game server running.
open_console() {  # [ARGS...]
  stop "$console_pid" 0 TERM KILL
  window=
  server_starts
  start_console "$console" "$work/bin" "$@"
  wait_for 90 title_says running || fail "the console never showed the host's running server"
}

# 1. Minimised.
open_console
xdotool windowminimize --sync "$window"
wait_for 10 hidden || fail "the window did not minimise"
before=$(notified)
server_stops
expect_notified 1 2 "Game server stopped on $host" "a stop while minimised"
ok "minimised: the server's stop gave one notification naming $host within 2 s"
server_starts
expect_notified 1 2 "Game server running on $host" "a start while minimised"
ok "minimised: its start gave one"
second_console_applies
expect_notified 1 3 "Settings applied on $host" "another console's Apply while minimised"
ok "minimised: another console's Apply gave one"

touch "$work/down"
link=$(pgrep -P "$console_pid" -x gui-session | head -1)
[ -n "$link" ] && ((link > 0)) || fail "the console's link runs no gui-session"
kill -KILL "$link"
expect_notified 1 16 "No answer from $host" "a link lost while minimised"
rm -f "$work/down"
expect_notified 1 6 "Connected to $host again" "the link's return"
ok "minimised: the link lost for more than 10 s gave one, and its return one"
(($(notified) - before == 5)) || fail "$(($(notified) - before)) notifications in all, not 5"
screenshot 1-minimised-notified

# dunst draws each notification in a window of its own at the top right; a click there runs
# its default action, which activates the console.
dunst_window() { xdotool search --class '^Dunst$' 2>/dev/null | head -1; }
popup=$(dunst_window)
[ -n "$popup" ] || fail "dunst shows no notification"
xdotool mousemove --window "$popup" 40 20 click 1
wait_for 10 shown_and_active || fail "clicking the notification did not bring the window back"
screenshot 2-clicked-back
ok "clicking a notification brought the window back, focused"

# 2. Focused.
open_console
xdotool windowactivate --sync "$window"
wait_for 10 active || fail "the window did not take the focus"
stopped=$(notified "Game server stopped on $host")
started=$(notified "Game server running on $host")
applied=$(notified "Settings applied on $host")
server_stops
expect_notified $((stopped + 1)) 2 "Game server stopped on $host" "a stop while focused"
server_starts
wait_for 10 title_says running || fail "the page did not see the server start"
second_console_applies
sleep 2
count_is "$started" "Game server running on $host" || fail "a start was told while focused"
count_is "$applied" "Settings applied on $host" || fail "another console's Apply was told while focused"
ok "focused: only the stop was told"

# 3. --notify=none.
open_console --notify=none
xdotool windowminimize --sync "$window"
wait_for 10 hidden || fail "the window did not minimise"
before=$(notified)
server_stops
wait_for 10 title_says stopped || fail "the page did not see the server stop"
server_starts
wait_for 10 title_says running || fail "the page did not see the server start"
second_console_applies
sleep 2
count_is "$before" || fail "--notify=none sent $(($(notified) - before)) notifications"
ok "--notify=none: nothing was sent"

# 4. UI releases, minimised. The page asks the host for a release every 30 s; the broken one
# is accepted at the next check and rolled back 15 s later, as its page never confirms it.
open_console
xdotool windowminimize --sync "$window"
wait_for 10 hidden || fail "the window did not minimise"
before=$(notified)
mkdir -p "$work/broken"
printf '<!doctype html><title>Broken</title><p>This page never confirms.</p>\n' \
  >"$work/broken/index.html"
publish "$make_ui_bundle" "$work/broken" "$work/releases" broken
expect_notified 1 60 "Console page from $host rolled back" "a release that never came up"
ok "minimised: a release whose page never came up gave one notification when it was rolled back"
marked_page "$page_dir" "$work/good" alerts
publish "$make_ui_bundle" "$work/good" "$work/releases" good
expect_notified 1 45 "New console page from $host" "a release whose page came up"
(($(notified) - before == 2)) || fail "$(($(notified) - before)) notifications for the releases, not 2"
screenshot 3-releases-notified
ok "minimised: a release whose page came up gave one"
e2e_done
