# The real console end to end, sourced by the walk scripts: a real OpenSSH sshd on 127.0.0.1
# where the login "yrn" starts our gui-session as kollum through sudo (the demo host), the
# console under Xvfb reaching it through the real ssh client, and helpers that read what the
# host recorded, send keys and clicks, and keep screenshots.
#
#   start_host GUI_SESSION DEMO_HOST      then   start_console CONSOLE
#
# Needs: DISPLAY (the scripts re-exec under xvfb-run), root (the demo host's accounts), jq,
# xdotool, xprop and ImageMagick's import.
set -uo pipefail

work=$(mktemp -d)
screens=${E2E_SCREENS:-$work/screens}
mkdir -p "$screens"
console_pid=
host_pid=
window=
passed=0

cleanup() {
  if [ -n "$console_pid" ]; then kill "$console_pid" 2>/dev/null && wait "$console_pid" 2>/dev/null; fi
  if [ -n "$host_pid" ]; then
    [ -n "${DEMO_HOST[1]:-}" ] && exec {DEMO_HOST[1]}>&-  # its input closes: the demo host stops sshd
    wait "$host_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- host state: $(state '{page: .frames[-1].page, selected: .frames[-1].selected, rotation, tdm: .draft.tdm, settings_revision, applied_revision}' -c)"
  echo "--- last readiness report: $(last_report '{page, input_mode, width, height, rows: (.layout.rows // [] | length)}' -c)"
  echo "--- window title: $(window_title)"
  echo "--- console output:"
  tail -20 "$work/console.log" 2>/dev/null
  echo "$passed passed, 1 failed"
  exit 1
}
ok() {
  passed=$((passed + 1))
  echo "ok   $*"
}

# Polls COMMAND until it succeeds or SECONDS pass; no fixed waits anywhere.
wait_for() {  # SECONDS COMMAND...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    [ -z "$console_pid" ] || kill -0 "$console_pid" 2>/dev/null || fail "the console exited"
    sleep 0.1
  done
}

# --- the host -----------------------------------------------------------------------------

# gui-session runs as kollum from a copy outside the build tree (which may sit in a home only
# its owner enters), keeping its shared state and the settings that Apply writes in $work.
# host_down and host_back take it away and bring it back.
start_host() {  # GUI_SESSION DEMO_HOST
  chmod 755 "$work"
  mkdir -p "$work/host"
  chmod 777 "$work/host"
  install -m 0755 "$1" "$work/session-program"
  install -m 0644 "$(dirname "$1")/content.json" "$work/content.json"
  # While the file "down" exists the host refuses every session, as a host that is away.
  cat >"$work/gui-session" <<TOOL
#!/bin/sh
if [ -e "$work/host/down" ]; then echo refused >>"$work/host/refused"; echo "The host is down." >&2; exit 1; fi
exec "$work/session-program" --state-dir "$work/host/state" --settings-file "$work/host/game-settings.json"
TOOL
  chmod 755 "$work/gui-session"
  coproc DEMO_HOST { exec "$2" "$work/gui-session"; }
  host_pid=$DEMO_HOST_PID
  local line
  read -r line <&"${DEMO_HOST[0]}" && [[ "$line" == PATH_DIR=* ]] || fail "the ssh host did not start"
  ssh_dir=${line#PATH_DIR=}
}

host_down() { touch "$work/host/down"; }
host_back() { rm -f "$work/host/down"; }
# The sessions refused while the host was down.
host_refused() { cat "$work/host/refused" 2>/dev/null | wc -l; }

# jq FILTER over the host's session state (the shared state file), with extra jq options.
state() {  # FILTER [JQ OPTIONS]
  jq -e ${2:-} "$1" "$work/host/state/session.json" 2>/dev/null
}
# Succeeds when the state file satisfies FILTER.
state_is() { state "$1" >/dev/null; }
# Waits until the host's top screen is PAGE (and FILTER holds), up to 10 s.
wait_state() {  # PAGE [FILTER]
  wait_for 10 state_is ".frames[-1].page == \"$1\" and (${2:-true})"
}
host_ms() { echo $(($(date +%s%N) / 1000000)); }

# The readiness reports the host recorded, one per console page load; the newest one.
last_report() {  # FILTER [JQ OPTIONS]
  jq -e ${2:-} "[.[]] | max_by(.time) | $1" "$work/host/state/consoles.json" 2>/dev/null
}
# The page reports at most every 15 s, measured from its previous report: waits for the first
# report made after host time SINCE that shows PAGE (20 s leaves a slow tick some room).
wait_report() {  # PAGE SINCE
  wait_for 20 last_report "select(.time > $2 and .page == \"$1\")" >/dev/null
}

# --- the console --------------------------------------------------------------------------

start_console() {  # CONSOLE
  PATH="$ssh_dir:$PATH" "$1" >"$work/console.log" 2>&1 &
  console_pid=$!
  window=$(timeout 60 xdotool search --sync --name "Vantelo" | head -1)
  [ -n "$window" ] || fail "the console's window never appeared"
  # Without a window manager nothing gives the window the keyboard focus.
  xdotool windowfocus --sync "$window"
}
window_title() {
  [ -n "$window" ] && xprop -id "$window" _NET_WM_NAME 2>/dev/null | sed -E 's/^[^"]*"(.*)"$/\1/'
}

key() { xdotool key --delay 60 "$@"; }

# Window pixels to screen pixels: the window's origin (at the screen's corner without a window
# manager, but asked all the same).
to_screen() {  # X Y
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "$((X + $1)) $((Y + $2))"
}
# A point of the 1280 × 720 game screen on the X screen: the page scales the game screen as
# one to the largest size that fits the window (the size the readiness report gives) and
# centres it.
screen_point() {  # GAME_X GAME_Y
  local point
  point=$(last_report "[.width, .height]" -c | jq -r --argjson x "$1" --argjson y "$2" '
    ([.[0] / 1280, .[1] / 720] | min) as $s |
    "\((.[0] / 2 + ($x - 640) * $s) | round) \((.[1] / 2 + ($y - 360) * $s) | round)"') &&
    [ -n "$point" ] && to_screen $point
}
# A point of the catalog row with data-index INDEX in the last readiness report's layout, on
# the X screen (the page measures its rows in the webview's CSS pixels): its centre, or with
# LEFT that many pixels from its left end.
catalog_point() {  # INDEX [LEFT]
  local point
  point=$(last_report ".layout.rows[] | select(.index == \"$1\") |
    \"\(.rect[0] + (${2:-null} // .rect[2] / 2) | round) \(.rect[1] + .rect[3] / 2 | round)\"" -r) &&
    [ -n "$point" ] && to_screen $point
}

# The selected row's highlight, an orange band brightest at the row's left end, covers the
# screen point X Y: a strip there is mostly red, where the other rows and the background are
# dark. In WebKitGTK under Xvfb the scene's textures sometimes turn flat during a session (the
# band then shows plain white or amber), a fault of its own: a near-white strip counts too, so
# that it does not hide whether the highlight sits on the selected row.
band_shown() {  # FILE X Y
  convert "$1" -crop "80x10+$(($2 - 40))+$(($3 - 5))" +repage \
    -format '%[fx:mean.r > 0.3 && (mean.r > mean.b + 0.1 || mean.b > 0.9) ? 1 : 0]' info: 2>/dev/null |
    grep -q 1
}
# Keeps the screen as NAME once it is drawn: with a point, once the selected row's highlight
# covers it (the page applies a state within a poll or two, and its art and text load
# asynchronously at first); the motion of a selection settles in under 200 ms.
shot() { import -window root "$1" 2>/dev/null; }
shot_with_band() { shot "$1" && band_shown "$@"; }
screenshot() {  # NAME [X Y]
  local file=$screens/$1.png
  if [ -n "${3:-}" ]; then
    wait_for 10 shot_with_band "$file" "$2" "$3" ||
      fail "$1: the screen shows no highlight on the selected row at $2,$3"
  fi
  sleep 0.3
  shot "$file" || fail "no screenshot $1"
}
