#!/usr/bin/env bash
# The whole menu walked end to end on the real console, with keys or with the mouse alone:
# room → rotation → actions → rules picker → maps picker → options → the rotation with the new
# entry → settings → Team Deathmatch values → Apply. After each step the host's shared state
# must show the screen, selection and values the step leads to, and the page's next readiness
# report the screen and, on catalog screens, the rows it lays out; a screenshot of every
# screen is kept in SCREENS.
#
#   walk.sh keys|mouse CONSOLE GUI_SESSION DEMO_HOST SCREENS
source "$(dirname "$0")/../support/e2e_lib.sh"
mode=$1
keep_screens "$5/$mode"

# The next readiness report after host time SINCE shows PAGE, and for catalog screens lays
# out visible, enabled rows; then the screen is kept as NAME, once drawn with the selected
# row's highlight at the point that the command WHERE prints (after that report).
expect_screen() {  # NAME PAGE SINCE [WHERE...]
  local point=
  wait_report "$2" "$3" || fail "$1: no readiness report shows \"$2\""
  if [[ "$2" == catalog/* && "$2" != catalog/actions ]]; then
    last_report '.layout.rows | map(select(.disabled | not)) | length > 0' >/dev/null ||
      fail "$1: the readiness report lays out no enabled row on \"$2\""
  fi
  if (($# > 3)); then
    point=$("${@:4}") && [ -n "$point" ] || fail "$1: no position for the selected row"
  fi
  screenshot "$1" $point
}
selected() { state '.frames[-1].selected'; }
# Activates the selected row, which must open PAGE (FILTER holding on the host's state) and
# be reported and kept as NAME.
open_screen() {  # NAME PAGE FILTER MESSAGE [WHERE...]
  local since
  since=$(host_ms)
  activate
  wait_state "$2" "${3:-true}" || fail "$4"
  expect_screen "$1" "$2" "$since" "${@:5}"
}
# The left end of the selected catalog row in the last report, where its highlight shows.
selected_row() { row_of_report "$(selected)" 40; }

# Selects a row, which the host's state must then show (FILTER on the top screen, e.g.
# ".selected == 4"): keys press KEYS; the mouse moves over the row at screen point X Y, since
# a pointer movement over a row that is not selected selects it.
choose() {  # KEYS X Y [FILTER]
  local step
  if [ "$mode" = keys ]; then
    [ -z "$1" ] || key $1
    [ -z "${4:-}" ] || wait_for 5 state_is ".frames[-1] | $4"
    return
  fi
  [ -n "${3:-}" ] || fail "no position for the row"
  # One small move at a time within the row, until the host shows the selection: the page may
  # take a move as no movement at all, and once the row is selected a picker slides its list
  # under the pointer, where a further move would select the next row.
  for step in "-20 3" "-10 -2" "0 0" "4 1" "8 -1"; do
    set -- "$1" "$2" "$3" "${4:-}" $step
    xdotool mousemove "$(($2 + $5))" "$(($3 + $6))"
    [ -n "$4" ] || continue
    wait_for 1 state_is ".frames[-1] | $4" && return 0
  done
  [ -z "$4" ]
}
# Acts on the selected row: keys press KEYS (the confirm key unless given); the mouse clicks
# where it points.
activate() {  # [KEYS]
  if [ "$mode" = keys ]; then key ${1:-x}; else xdotool click 1; fi
}
# The description line, which shows the selected row's description, kept as FILE.
description_crop() {  # FILE
  local from to
  from=$(game 100 500) && to=$(game 900 540) || return 1
  set -- "$1" $from $to
  import -window root -crop "$(($4 - $2))x$(($5 - $3))+$2+$3" +repage "$1" 2>/dev/null
}
# The description line differs from FILE by more than the scene's light passing behind it.
description_changed() {  # FILE
  local now=$work/description-now.png differing
  description_crop "$now" || return 1
  differing=$(compare -metric AE -fuzz 30% "$1" "$now" null: 2>&1 | awk '{ printf "%d", $1 }')
  [ "${differing:-0}" -gt 200 ]
}
# A picker slides its list so that the selected row takes the selection's slot, away from the
# pointer that chose it; the mouse follows it there, to the old selected row's place. The host
# has the new selection before the page draws it: until the page has drawn it (its description
# shows) and the slide has settled, the old row still sits in the slot, and the pointer would
# select it again.
in_slot() {  # BEFORE "X Y"
  [ "$mode" = keys ] && return
  wait_for 10 description_changed "$1" || fail "the page did not draw the new selection"
  sleep 0.5
  choose "" $2
}
# A point of the game screen, or the centre of a catalog row of the last report, on the X
# screen; nothing when unknown (choose then fails).
game() { screen_point "$1" "$2"; }
row_of_report() { catalog_point "$@"; }
# In a picker, selects the row after the selected one (its index left in `picked`), which
# then takes the selection's slot, and keeps the screen as NAME with the highlight there.
pick_next() {  # NAME WHAT
  local slot band
  picked=$(($(selected) + 1))
  slot=$(row_of_report "$(selected)") band=$(selected_row)
  description_crop "$work/description-before.png" || fail "no screenshot of the description"
  choose "Down" $(row_of_report "$picked") ".selected == $picked" || fail "the next $2 was not selected"
  in_slot "$work/description-before.png" "$slot"
  screenshot "$1" $band
}

start_session_host "$3" "$4"
start_console "$2" "$PATH_DIR"

# Start and connect: the room with its first row selected.
wait_for 60 state_is '.frames[-1].page == "room"' || fail "the console never reached the host's room"
expect_screen 01-room room 0 game 170 158
ok "connected: the room is shown"
entries=$(state '.rotation | length')
first=$(state '.rotation[0]' -c)

# Room → rotation, through the room's "Next" row (4).
choose "Down Down Down Down" $(game 318 476) ".selected == 4" || fail "the room's Next row was not selected"
open_screen 02-rotation rotation "" "Next on the room did not open the rotation" game 170 154
ok "room → rotation"

# Rotation → the actions over its first entry → "Add Game" (1).
choose "" $(game 318 154) ".selected == 0" || fail "the first entry was not selected"
open_screen 03-actions catalog/actions ".frames[-1].entry == 0 and .frames[-1].selected == 0" \
  "the first entry did not open its actions" game 170 194
choose "Down" $(game 318 234) ".selected == 1" || fail "Add Game was not selected"
screenshot 04-actions-add $(game 170 234)
ok "rotation → actions, Add Game selected"

# Actions → the rules picker for a new entry after the first; the next rule.
open_screen 05-rules catalog/rules '.pending.adding and .pending.index == 1' \
  "Add Game did not open the rules picker for a new entry" selected_row
pick_next 06-rules-next rule
rule_row=$picked
ok "actions → rules picker, rule row $rule_row selected"

# Rules → that rule's maps picker; the next map.
link=$(jq -r ".tree.screens.rules.rows[$rule_row].link" "$work/content.json")
rule=${link#maps-}
open_screen 07-maps "catalog/$link" ".pending.entry.rule == $rule" \
  "the rule did not open its maps ($link)" selected_row
pick_next 08-maps-next map
map_row=$picked
ok "rules → maps picker ($link), map row $map_row selected"

# Maps → the map's options; the second option.
map=$(jq -r ".tree.screens[\"$link\"].rows[$map_row].mapId" "$work/content.json")
options=catalog/options-$rule-$map
open_screen 09-options "$options" ".pending.entry.map == $map" \
  "the map did not open its options ($options)" selected_row
# The second option with keys; the options that are not implemented are disabled rows, which
# the pointer cannot select, so the mouse takes the first enabled one.
option_row=1
[ "$mode" = keys ] ||
  option_row=$(last_report '[.layout.rows[] | select(.disabled | not) | .index][0] | tonumber') ||
  fail "the options lay out no enabled row"
choose "Down" $(row_of_report "$option_row") ".selected == $option_row" ||
  fail "option $option_row was not selected"
screenshot 10-options-chosen $(row_of_report "$option_row" 40)
ok "maps → options of map $map, option $option_row selected"

# Options → the preview of the new entry, which the rotation already holds after the first.
preview=catalog/preview-$rule-$map
open_screen 11-preview "$preview" ".pending == null and (.rotation | length) == $entries + 1 and
    .rotation[0] == $first and .rotation[1].rule == $rule and .rotation[1].map == $map" \
  "the options did not lead to the preview of the new entry"
ok "options → preview of the new entry (rule $rule, map $map)"

# Back to the rotation, which selects the new entry. The mouse has no way back from the
# preview: it goes on to the rule's settings (Next, row 1) and their Apply (row 2), which
# applies and returns to the rotation.
if [ "$mode" = keys ]; then
  since=$(host_ms)
  key c
else
  choose "" $(row_of_report 1) ".selected == 1" || fail "the preview's Next row was not selected"
  open_screen 12-rule-settings "catalog/settings-$rule" "" \
    "Next on the preview did not open the rule's settings" selected_row
  revision=$(state '.settings_revision')
  choose "" $(row_of_report 2) ".selected == 2" || fail "the rule's Apply row was not selected"
  since=$(host_ms)
  activate
  wait_state rotation ".applied_revision == $revision" || fail "Apply on the rule's settings did not apply"
  ok "preview → the rule's settings → Apply"
fi
wait_state rotation ".frames[-1].selected == 1 and (.rotation | length) == $entries + 1" ||
  fail "the rotation does not select the new entry"
expect_screen 13-rotation-new-entry rotation "$since" game 170 194
ok "back on the rotation with the new entry selected"

# Rotation → settings, through the rotation's "Next" row (15): down past every entry.
choose "$(printf 'Down %.0s' $(seq 0 "$entries"))" $(game 318 476) ".selected == 15" ||
  fail "the rotation's Next row was not selected"
open_screen 14-settings settings "" "Next on the rotation did not open the settings" game 170 158
ok "rotation → settings"

# Settings → the Team Deathmatch values (1).
choose "Down" $(game 318 187) ".selected == 1" || fail "the Team Deathmatch row was not selected"
open_screen 15-tdm tdm "" "the Team Deathmatch row did not open its values" game 170 221
ok "settings → Team Deathmatch"

# A Team Deathmatch value up by one step: the minutes (0), with Right or its increase arrow.
minutes=$(state '.draft.tdm.minutes')
revision=$(state '.settings_revision')
if [ "$mode" = keys ]; then
  key Right
else
  choose "" $(game 1064 221)
  activate
fi
wait_state tdm ".draft.tdm.minutes > $minutes and .settings_revision > $revision" ||
  fail "the Team Deathmatch minutes did not go up"
minutes=$(state '.draft.tdm.minutes')
screenshot 16-tdm-changed $(game 170 221)
ok "Team Deathmatch minutes up to $minutes"

# Apply (4): the host writes the settings file with the new value and applies its revision.
choose "Down Down Down" $(game 318 476) ".selected == 4" || fail "the Apply row was not selected"
activate
wait_state tdm ".applied_revision == .settings_revision and .applied_revision > $revision" ||
  fail "Apply did not move the applied revision"
applied=$(state '.applied_revision')
jq -e ".tdm.minutes == $minutes and (.rotation | length) == $entries + 1 and .revision == $applied" \
  "$work/host/game-settings.json" >/dev/null || fail "the settings file does not hold the applied settings"
screenshot 17-applied $(game 170 476)
ok "Apply wrote the settings file and applied revision $applied"
e2e_done
