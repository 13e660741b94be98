#!/usr/bin/env bash
# The demo as a user runs it with no display: scripts/demo on the built tree starts the console
# against the local demo host on a private Xvfb, prints the path of a screenshot of the first
# menu and ends. Afterwards no process it started may remain, its temporary directory must be
# gone, and nothing may have been written to the home directory or the temporary folder, also
# when it is interrupted (Ctrl+C) while the console runs.
#
#   demo_e2e.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
ok() { echo "ok   $*"; passed=$((passed + 1)); }
not_ok() { echo "FAIL $*"; failed=$((failed + 1)); }

# Every process that carries this run's mark in its environment: the demo passes its
# environment on to everything it starts.
mark="CONSOLE_DEMO_TEST_RUN=$work"
marked_processes() {
  local environ pid
  for environ in $(grep -lzxF "$mark" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    echo "$pid $(cat "/proc/$pid/cmdline" 2>/dev/null | tr '\0' ' ' | cut -c1-120)"
  done
}

# Starts scripts/demo --headless in a session of its own (as a terminal would run it in its
# own process group), with no display, a home and a temporary folder of this run's own. A
# background command would start with Ctrl+C ignored; a terminal's foreground command does not.
start_demo() {  # NAME
  local dir=$work/$1
  mkdir -p "$dir/home" "$dir/tmp"
  env --default-signal=INT -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY -u XDG_RUNTIME_DIR \
    -u DBUS_SESSION_BUS_ADDRESS -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_STATE_HOME \
    HOME="$dir/home" TMPDIR="$dir/tmp" "$mark" \
    setsid "$source_dir/scripts/demo" --headless --screenshot "$dir/screens/first-menu.png" \
    >"$dir/output" 2>&1 &
  demo_pid=$!
}

# What must hold once the demo has ended, however it ended.
check_nothing_left() {  # NAME
  local dir=$work/$1 left demo_dir
  left=$(marked_processes)
  [ -z "$left" ] && ok "$1: no process of the demo remains" ||
    not_ok "$1: processes of the demo remain:"$'\n'"$left"
  demo_dir=$(sed -n 's/^Demo directory: \([^ ]*\) .*/\1/p' "$dir/output")
  if [ -z "$demo_dir" ]; then
    not_ok "$1: the demo did not name its directory"
  elif [ "${demo_dir#"$dir/tmp/"}" = "$demo_dir" ]; then
    not_ok "$1: the demo's directory $demo_dir is not in the temporary folder"
  elif [ -e "$demo_dir" ]; then
    not_ok "$1: the demo's directory $demo_dir is still there"
  else
    ok "$1: its directory is gone"
  fi
  left=$(cd "$dir" && find home tmp -mindepth 1 | head)
  [ -z "$left" ] && ok "$1: nothing written to the home or the temporary folder" ||
    not_ok "$1: left behind:"$'\n'"$left"
}

# 1. Run to the end: a screenshot of the drawn menu.
start_demo full
wait "$demo_pid"
status=$?
((status == 0)) && ok "full: the demo ended with status 0" ||
  not_ok "full: the demo ended with status $status:"$'\n'"$(cat "$work/full/output")"
shot=$(sed -n 's/^Screenshot: //p' "$work/full/output")
if [ "$shot" != "$work/full/screens/first-menu.png" ]; then
  not_ok "full: the screenshot's path was not printed (got '$shot')"
elif [ "$(identify -format '%m %wx%h' "$shot" 2>&1)" != "PNG 1280x800" ]; then
  not_ok "full: $shot is not a 1280x800 PNG: $(identify "$shot" 2>&1)"
else
  ok "full: the printed screenshot is a 1280x800 PNG"
  # A black or blank frame has one or a few colours and no or only amber pixels; the drawn
  # menu has thousands of colours and the selected row's amber bar (the heading and frames
  # alone, before the rows come in, about a thousand amber pixels).
  colours=$(convert "$shot" -format '%k' info:)
  amber=$(convert "$shot" -fuzz 12% -fill white -opaque '#c8864c' -fill black +opaque white \
    -format '%[fx:int(mean*w*h)]' info:)
  ((colours >= 4000 && amber >= 4000 && amber <= 100000)) &&
    ok "full: the screenshot shows the drawn menu ($colours colours, $amber amber pixels)" ||
    not_ok "full: the screenshot shows no drawn menu ($colours colours, $amber amber pixels)"
fi
check_nothing_left full

# 2. Ctrl+C once the console runs and has started its host: the terminal interrupts the
# demo's process group. The demo is held (SIGSTOP) from the moment the host runs until the
# interrupt is pending, so that it cannot finish first.
start_demo interrupted
host_running() {
  [[ "$(marked_processes)" == *"gui-session --config"* ]]
}
waited=0
until host_running || ! kill -0 "$demo_pid" 2>/dev/null || ((waited >= 1200)); do
  sleep 0.1
  waited=$((waited + 1))
done
if kill -STOP "$demo_pid" 2>/dev/null && host_running; then
  kill -INT -- "-$demo_pid"
  kill -CONT "$demo_pid"
  wait "$demo_pid"
  status=$?
  ((status == 130)) && ok "interrupted: the demo ended with status 130" ||
    not_ok "interrupted: the demo ended with status $status:"$'\n'"$(<"$work/interrupted/output")"
else
  kill -CONT "$demo_pid" 2>/dev/null
  not_ok "interrupted: the console's host never ran:"$'\n'"$(<"$work/interrupted/output")"
  wait "$demo_pid"
fi
check_nothing_left interrupted

echo "$passed passed, $failed failed"
((failed == 0))
