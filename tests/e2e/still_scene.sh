#!/usr/bin/env bash
# The console started with --scene=still: its background holds still while nothing changes,
# and the highlight that the scene draws under the selected row follows every key at once (the
# window shows the scene's newest frame, not the one before it).
#
#   still_scene.sh CONSOLE GUI_SESSION DEMO_HOST SCREENS
source "$(dirname "$0")/../support/e2e_lib.sh"
keep_screens "$4/still"

start_session_host "$2" "$3"
start_console "$1" "$PATH_DIR" --scene=still
wait_for 60 state_is '.frames[-1].page == "room"' || fail "the console never reached the host's room"
wait_report room 0 || fail "no readiness report shows the room"

# The room's rows are 40 game pixels apart; the highlight shows at their left end.
row_point() { screen_point 170 $((158 + 40 * $1)); }
for step in "Down 1" "Down 2" "Up 1"; do
  set -- $step
  key "$1"
  wait_for 10 state_is ".frames[-1].selected == $2" || fail "$1 did not select row $2"
  point=$(row_point "$2") || fail "no position for row $2"
  wait_for 5 shot_with_band "$screens/row-$2.png" $point ||
    fail "after $1 the highlight is not under row $2 (screenshot $screens/row-$2.png)"
done
ok "the still scene's highlight follows each key"

# Below the clock (which blinks) nothing moves: two screenshots a second apart are the same.
still_below_clock() {
  shot "$screens/still-a.png" && sleep 1 && shot "$screens/still-b.png" &&
    [ "$(compare -metric AE -crop 1100x560+0+140 "$screens/still-a.png" "$screens/still-b.png" null: 2>&1)" = 0 ]
}
still_below_clock || fail "the background moved with --scene=still"
ok "the background holds still"
e2e_done
