# shellcheck shell=bash
# The real console end to end, sourced by every end-to-end script: a work folder that the login
# users can read, the hosts the script starts there (a real OpenSSH sshd on 127.0.0.1 where the
# login "yrn" starts our gui-session as kollum through sudo), the console under Xvfb reaching
# them through the real ssh client, polling with deadlines, what the host recorded, keys and
# clicks, and screenshots.
#
#   readable_session GUI_SESSION; session_tool gui-session …; start_host PATH_DIR DEMO_HOST …
#   start_console CONSOLE "$PATH_DIR"; …; ok …; e2e_done
#
# A script whose hosts cannot start here (without root) skips at once: skip() ends it with the
# status that CTest counts as skipped, or as a failure where CONSOLE_TESTS_NO_SKIP=1 is set.
#
# fail() prints what the walks need to find a fault (host state, readiness report, window
# title, console output) and then the output of e2e_diagnose, which a script may define.
#
# Needs: root (the hosts' accounts), jq, xdotool, xprop, xvfb-run and ImageMagick.
#
# The walks keep their screenshots where the script names (keep_screens). With E2E_KEEP_WORK=1
# in the environment the work folder outlives the run too, for a person to look at: the
# screenshots of a script that keeps none, the console's output, the host's state and the
# page's readiness reports. Its path is printed at the end.

# Without a display the sourcing script runs again under its own X server.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
set -uo pipefail

work=$(mktemp -d)
chmod 755 "$work"
# Where the hosts keep their state; kollum writes there.
mkdir -p "$work/host"
chmod 777 "$work/host"
screens=$work/screens
mkdir -p "$screens"
console_pid=
window=
host_fds=()
host_pids=()
background_pids=()
passed=0

# --- processes ----------------------------------------------------------------------------

# A child that has not exited (a zombie has).
running() {  # PID
  local stat
  stat=$(ps -o stat= -p "$1" 2>/dev/null) && [[ "$stat" != Z* ]]
}
# Waits up to SECONDS for child PID to exit, then ends it with SIGNALS one after the other (a
# second each), and reaps it. A pid that is not a positive number is never signalled.
stop() {  # PID SECONDS [SIGNAL...]
  local pid=$1 deadline=$((SECONDS + $2)) signal
  [[ "$pid" =~ ^[0-9]+$ ]] && ((pid > 0)) || return 0
  shift 2
  while running "$pid" && ((SECONDS < deadline)); do sleep 0.1; done
  for signal in "$@"; do
    running "$pid" || break
    kill -"$signal" "$pid" 2>/dev/null
    deadline=$((SECONDS + 2))
    while running "$pid" && ((SECONDS < deadline)); do sleep 0.1; done
  done
  wait "$pid" 2>/dev/null
}

e2e_cleanup() {
  local fd pid
  trap - EXIT INT TERM
  for pid in "${background_pids[@]}"; do stop "$pid" 0 TERM KILL; done
  stop "$console_pid" 0 TERM KILL
  # Closing a host's input stops it, and with it its sshd.
  for fd in "${host_fds[@]}"; do exec {fd}>&-; done
  for pid in "${host_pids[@]}"; do stop "$pid" 20 TERM KILL; done
  if [ "${E2E_KEEP_WORK:-}" = 1 ]; then
    echo "work folder kept: $work"
  else
    rm -rf "$work"
  fi
}
trap e2e_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Runs a program without the input pipes of the hosts, which must close when this script
# closes them.
without_host_fds() {  # PROGRAM ARGS...
  local fd
  for fd in "${host_fds[@]}"; do exec {fd}>&-; done
  exec "$@"
}
# Starts a helper in the background that the clean-up stops.
start_background() {  # PROGRAM ARGS...
  without_host_fds "$@" &
  background_pids+=($!)
}

# --- results ------------------------------------------------------------------------------

fail() {
  echo "FAIL: $*"
  if [ -e "$work/host/state/session.json" ]; then
    echo "--- host state: $(state '{page: .frames[-1].page, selected: .frames[-1].selected, rotation, tdm: .draft.tdm, settings_revision, applied_revision}' -c)"
  fi
  if [ -e "$work/host/state/consoles.json" ]; then
    echo "--- last readiness report: $(last_report '{page, input_mode, width, height, rows: (.layout.rows // [] | length)}' -c)"
  fi
  if [ -n "$window" ]; then
    echo "--- window title: $(window_title)"
    # Kept only where the screenshots outlive the work folder.
    if { [[ "$screens" != "$work"/* ]] || [ "${E2E_KEEP_WORK:-}" = 1 ]; } && shot "$screens/failure.png"; then
      echo "--- screen: $screens/failure.png"
    fi
  fi
  declare -F e2e_diagnose >/dev/null && e2e_diagnose
  # A test host of another checkout that writes this path directly captures reconnecting
  # consoles of every other test host.
  local tool=/home/kollum/Vantelo/tools/gui-session
  if [ -e "$tool" ] && ! grep -q "sshd this login came through" "$tool" 2>/dev/null; then
    echo "--- sudo's gui-session is not the dispatcher: another test's host may have taken over"
  fi
  echo "--- console output:"
  tail -20 "$work/console.log" 2>/dev/null
  echo "$passed passed, 1 failed"
  exit 1
}
# The status of a skipped test (skip_status.hpp).
skip_status=77
skip() {  # REASON
  echo "SKIP: $*"
  if [ "${CONSOLE_TESTS_NO_SKIP:-}" = 1 ]; then
    echo "CONSOLE_TESTS_NO_SKIP=1 counts a skipped test as a failure"
    exit 1
  fi
  exit "$skip_status"
}
ok() {
  passed=$((passed + 1))
  echo "ok   $*"
}
e2e_done() {
  echo "$passed passed, 0 failed"
}

# Polls COMMAND until it succeeds; false when SECONDS have passed (then it has been tried once
# more). No fixed waits anywhere. The console must stay up meanwhile.
wait_for() {  # SECONDS COMMAND...
  local now=${EPOCHREALTIME/[.,]/}
  local deadline=$((10#$now + $1 * 1000000))
  shift
  until "$@"; do
    now=${EPOCHREALTIME/[.,]/}
    if ((10#$now >= deadline)); then
      "$@"
      return
    fi
    [ -z "$console_pid" ] || running "$console_pid" || fail "the console exited"
    sleep 0.1
  done
}

# --- the hosts ----------------------------------------------------------------------------

# Copies a program from the build tree, which may sit in a home only its owner can enter, to
# where the login users can run it.
readable_program() {  # SOURCE NAME
  install -m 0755 "$1" "$work/$2"
}
# gui-session as session-program, with the content file it reads beside it.
readable_session() {  # GUI_SESSION
  readable_program "$1" session-program
  install -m 0644 "$(dirname "$1")/content.json" "$work/content.json"
}

# Writes the command $work/NAME that a host's login runs: PROGRAM ARGS, except while the file
# host/down exists, when it refuses every session as a host that is away. host_down and
# host_back take the hosts away and bring them back.
host_tool() {  # NAME PROGRAM ARGS...
  local name=$1
  shift
  {
    echo '#!/bin/sh'
    printf 'if [ -e %q ]; then echo refused >>%q; echo "The host is down." >&2; exit 1; fi\n' \
      "$work/host/down" "$work/host/refused"
    printf 'exec'
    printf ' %q' "$@"
    echo
  } >"$work/$name"
  chmod 755 "$work/$name"
}
# A gui-session of its own for the command $work/NAME (host_tool): a copy of session-program
# and its content file in $work/NAME.tool, set up as the OPTIONS say through the configuration
# file beside it, since a tool that sudo starts takes no options.
session_tool() {  # NAME [--option VALUE]...
  local name=$1 dir="$work/$1.tool" config='{}' key
  shift
  mkdir -p "$dir"
  install -m 0755 "$work/session-program" "$dir/gui-session"
  install -m 0644 "$work/content.json" "$dir/content.json"
  while (($# >= 2)); do
    case $1 in
      --state-dir) key=state_dir ;;
      --settings-file) key=settings_file ;;
      --releases) key=releases_dir ;;
      --apply-hook) key=apply_hook ;;
      --status-command) key=status_command ;;
      --pid-file) key=pid_file ;;
      --native-feed) key=native_feed ;;
      *) fail "session_tool: no setting for $1" ;;
    esac
    config=$(jq -c --arg key "$key" --arg value "$2" '.[$key] = $value' <<<"$config")
    shift 2
  done
  (($# == 0)) || fail "session_tool: $1 has no value"
  printf '%s\n' "$config" >"$dir/gui-session.json"
  chmod 0644 "$dir/gui-session.json"
  host_tool "$name" "$dir/gui-session"
}
host_down() { touch "$work/host/down"; }
host_back() { rm -f "$work/host/down"; }
# The sessions refused while the hosts were down.
host_refused() { cat "$work/host/refused" 2>/dev/null | wc -l; }

# Starts a host program that prints NAME=VALUE lines, LAST_NAME last, and then runs until its
# input closes; each NAME becomes a shell variable. A host that exits first ends the script:
# skipped when it said that it cannot start here (the skip status), else failed.
start_host() {  # LAST_NAME PROGRAM ARGS...
  local last=$1 out="$work/host-${#host_pids[@]}.out" fd line pid status
  shift
  exec {fd}> >(without_host_fds "$@" >"$out" 2>>"$work/hosts.log")
  pid=$!
  host_pids+=("$pid")
  host_fds+=("$fd")
  host_started() { grep -q "^$last=" "$out" 2>/dev/null; }
  host_started_or_gone() { host_started || ! running "$pid"; }
  wait_for 60 host_started_or_gone || fail "$1 did not start: $(cat "$work/hosts.log")"
  if ! host_started; then
    wait "$pid"
    status=$?
    ((status != skip_status)) || skip "$(cat "$work/hosts.log")"
    fail "$1 exited with status $status before it started: $(cat "$work/hosts.log")"
  fi
  while IFS= read -r line; do
    [[ "$line" == *=* ]] && printf -v "${line%%=*}" '%s' "${line#*=}"
  done <"$out"
}

# The demo host of the walks: gui-session keeps its shared state and the settings that Apply
# writes in host/; sets PATH_DIR, the ssh that reaches it.
start_session_host() {  # GUI_SESSION DEMO_HOST
  readable_session "$1"
  session_tool gui-session --state-dir "$work/host/state" \
    --settings-file "$work/host/game-settings.json"
  start_host PATH_DIR "$2" "$work/gui-session"
}

# jq FILTER over the host's session state (the shared state file), with extra jq options;
# strings come out raw.
state() {  # FILTER [JQ OPTIONS]
  jq -er ${2:-} "$1" "$work/host/state/session.json" 2>/dev/null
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

# The console's main window, once it exists. A search fails outright (BadWindow) when a window
# goes away while it walks the tree, as GTK's short-lived windows do at start-up: asked again.
console_window() {
  window=$(xdotool search --name "Vantelo" 2>/dev/null | head -1)
  [ -n "$window" ]
}
# The console (with ARGS), its ssh mapped to the demo host, and its main window, which gets the
# keyboard focus (without a window manager nothing else gives it).
start_console() {  # CONSOLE SSH_DIR [ARGS...]
  PATH="$2:$PATH" without_host_fds "$1" "${@:3}" >"$work/console.log" 2>&1 &
  console_pid=$!
  wait_for 60 console_window || fail "the console's window never appeared"
  xdotool windowfocus --sync "$window"
}
window_title() {
  [ -n "$window" ] && xdotool getwindowname "$window" 2>/dev/null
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

# --- screenshots --------------------------------------------------------------------------

# Keeps the screenshots in DIR (emptied first) rather than in the work folder.
keep_screens() {  # DIR
  [ -n "$1" ] || return 0
  screens=$1
  rm -rf "$screens"
  mkdir -p "$screens"
}

# The selected row's highlight, an orange band brightest at the row's left end, covers the
# screen point X Y: a strip there is mostly red, where the other rows and the background are
# dark. A flat white band (the scene's textures lost) does not count.
band_shown() {  # FILE X Y
  convert "$1" -crop "80x10+$(($2 - 40))+$(($3 - 5))" +repage \
    -format '%[fx:mean.r > 0.3 && mean.r > mean.b + 0.1 ? 1 : 0]' info: 2>/dev/null |
    grep -q 1
}
shot() { import -window root "$1" 2>/dev/null; }
shot_with_band() { shot "$1" && band_shown "$@"; }
# Keeps the screen as NAME once it is drawn: with a point, once the selected row's highlight
# covers it (the page applies a state within a poll or two, and its art and text load
# asynchronously at first); then after the page's next poll (every 100 ms) and the motion of
# a selection (under 200 ms) have settled.
screenshot() {  # NAME [X Y]
  local file=$screens/$1.png
  if [ -n "${3:-}" ]; then
    wait_for 10 shot_with_band "$file" "$2" "$3" ||
      fail "$1: the screen shows no highlight on the selected row at $2,$3"
  fi
  sleep 0.5
  shot "$file" || fail "no screenshot $1"
  echo "     screenshot $file"
}

# --- an operator's host ---------------------------------------------------------------------

# The host of the walks that Apply and run the operators' commands: the game server "runs"
# while host/running exists; the apply hook, which records each run in host/hook-runs, starts
# it. The operator's commands go to the transcript FILE.
start_operator_host() {  # GUI_SESSION DEMO_HOST TRANSCRIPT
  readable_session "$1"
  printf '#!/bin/sh\necho "applied $1" >>%q\ntouch %q\n' "$work/host/hook-runs" "$work/host/running" \
    >"$work/apply-hook"
  printf '#!/bin/sh\nexec test -e %q\n' "$work/host/running" >"$work/server-status"
  chmod 755 "$work/apply-hook" "$work/server-status"
  session_tool gui-session --state-dir "$work/host/state" --settings-file "$work/host/game-settings.json" \
    --apply-hook "$work/apply-hook" --status-command "$work/server-status"
  start_host PATH_DIR "$2" "$work/gui-session"
  transcript=$3
  : >"$transcript"
}
# gui-session COMMAND… as the operator runs it: as the tool's account, through sudo. The
# command line and its output go to the transcript.
operator() {
  local out status=0
  out=$(sudo -n -u kollum -- "$work/gui-session.tool/gui-session" "$@" 2>&1) || status=$?
  printf '$ sudo -u kollum gui-session %s\n%s\n\n' "$*" "$out" >>"$transcript"
  printf '%s\n' "$out"
  return "$status"
}
applied() { state_is '.applied_revision == .settings_revision and .applying == null'; }
# The notice line, which shows under the middle of the game screen, holds something in FILE:
# a strip just below the game screen's bottom edge is no longer black there.
notice_shown() {  # FILE
  local point x y
  point=$(screen_point 640 720) || return 1
  read -r x y <<<"$point"
  convert "$1" -crop "400x20+$((x - 200))+$((y + 4))" +repage -format '%[fx:mean > 0.05 ? 1 : 0]' info: 2>/dev/null |
    grep -q 1
}
shot_notice() { shot "$1" && notice_shown "$1"; }
# Room → rotation → settings → Team Deathmatch, with keys, from a fresh room.
walk_to_tdm() {
  key Down Down Down Down x
  wait_state rotation || fail "Next on the room did not open the rotation"
  key Down Down x
  wait_state settings || fail "Next on the rotation did not open the settings"
  key Down x
  wait_state tdm || fail "the Team Deathmatch row did not open its values"
}

# --- UI releases --------------------------------------------------------------------------

# Packs a folder with make-ui-bundle and publishes it in a releases folder, as an operator
# would: written beside it and renamed in, so the host never reads half a file.
publish() {  # MAKE_UI_BUNDLE FOLDER RELEASES_DIR NAME
  "$1" pack "$2" -o "$3/.$4.tmp" 2>/dev/null || fail "pack $2"
  chmod 644 "$3/.$4.tmp"
  mv "$3/.$4.tmp" "$3/$4.json"
}

# The tools of a host that pushes a test page and of a second server that the page reaches
# over direct SSH: $work/gui-session offers the releases in $work/releases (publish), and
# $work/direct-session keeps its state apart.
pushing_and_direct_tools() {  # GUI_SESSION
  readable_session "$1"
  # Each tool makes its state directory itself, as kollum, in host/ (which kollum may write).
  mkdir -p "$work/releases"
  chmod 755 "$work/releases"
  session_tool gui-session --state-dir "$work/host/host-state" --releases "$work/releases"
  session_tool direct-session --state-dir "$work/host/direct-state"
}

# The bridge helpers that the test pages share (invoke, settle), copied into a page's folder.
test_page_bridge() {  # PAGE_DIR
  cp "$(dirname "${BASH_SOURCE[0]}")/test_page_bridge.js" "$1/bridge.js"
}

# The readiness version that the built page reports.
built_page_version() {  # PAGE_DIR
  sed -n 's/^export const PAGE_VERSION = "\(.*\)";$/\1/p' "$1/client/session.ts"
}

# Copies the built page (PAGE_DIR/dist) to DEST with its readiness version marked, so that the
# host can tell which release a page came from.
marked_page() {  # PAGE_DIR DEST MARK
  local built
  built=$(built_page_version "$1")
  [ -n "$built" ] || fail "no page version in the page's sources"
  cp -r "$1/dist" "$2"
  grep -rlF "$built" "$2" | xargs -r sed -i "s/${built//./\\.}/$built+$3/g"
  grep -rqF "$built+$3" "$2" || fail "the page version is not in the built page"
}
