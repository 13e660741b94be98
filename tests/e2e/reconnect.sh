#!/usr/bin/env bash
# A lost link on the real console: the ssh child is killed mid-session; the page shows that it
# is reconnecting, reconnects through a new ssh within seconds and answers keys again.
#
#   reconnect.sh CONSOLE GUI_SESSION DEMO_HOST SCREENS
source "$(dirname "$0")/../support/e2e_lib.sh"
keep_screens "$4/reconnect"

start_session_host "$2" "$3"
start_console "$1" "$PATH_DIR"
wait_for 60 state_is '.frames[-1].page == "room"' || fail "the console never reached the host's room"
# Its first readiness report follows the first state the page applied: keys count from then.
wait_report room 0 || fail "the page never reported the room"
screenshot connected $(screen_point 170 158)
key Down
wait_state room ".frames[-1].selected == 1" || fail "the console does not answer keys"
ok "connected, keys reach the host"

ssh_child() { pgrep -P "$console_pid" -x ssh | head -1; }
title_is() { [ "$(window_title)" = "$1" ]; }
connected_title=$(window_title)
old=$(ssh_child)
[ -n "$old" ] && ((old > 0)) || fail "the console runs no ssh"
host_down
kill -KILL "$old"
wait_for 10 title_is "Vantelo · Reconnecting to yrn…" || fail "the page does not show that it reconnects"
screenshot reconnecting $(screen_point 170 198)
ok "the ssh killed: the title says \"Reconnecting to yrn…\""

# While the host is away every try, one each 2 s, fails and the page keeps saying so.
refused_twice() { (($(host_refused) >= 2)); }
wait_for 15 refused_twice || fail "the page did not try again while the host was away"
title_is "Vantelo · Reconnecting to yrn…" || fail "the page left its reconnecting state while the host was away"
ok "still reconnecting after $(host_refused) refused tries"

# Back: the next try connects through a new ssh, within the 2 s cadence and a login.
host_back
wait_for 8 title_is "$connected_title" || fail "the page did not reconnect within seconds of the host's return"
new=$(ssh_child)
[ -n "$new" ] && [ "$new" != "$old" ] || fail "no new ssh after the reconnect"
key Down
wait_state room ".frames[-1].selected == 2" || fail "keys do not reach the host after the reconnect"
screenshot reconnected $(screen_point 170 238)
ok "reconnected within seconds of the host's return, keys reach the host again"
e2e_done
