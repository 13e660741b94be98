#!/usr/bin/env bash
# Resident memory of the demo console over a long run with faults, to see whether the web
# process levels off. The console runs on a private Xvfb against the demo host; every 5 s the
# resident set of the console and of its web process is read from /proc, and once a minute the
# lowest of each over that minute is printed (the lowest point: a collection or a frame in
# flight lifts single samples). Along the way, as an operator's day would: a key pressed every
# 20 s, the host's session tool killed every 5 minutes (the console reconnects), the game
# server stopped and started every 7 minutes, the host's configuration broken for a minute
# every 13 minutes.
#
#   bench/web_memory_soak.sh [MINUTES] [OUTPUT] [CONSOLE OPTION...]
#                                     (default 70 minutes, stdout; e.g. --scene=off)
#
# Output: one line per minute, "minute web_min_kib console_min_kib load_avg"; a line starting
# with # for every fault. Needs a built tree (make build).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/demo-host.sh
source bench/soak-display.sh
root=$PWD
minutes=${1:-70}
output=${2:-/dev/stdout}
shift $(($# < 2 ? $# : 2))
demo=$(mktemp -d "${TMPDIR:-/tmp}/vantelo-soak.XXXXXX")
# Copies of the programs: a rebuild during the run changes nothing in it.
mkdir -p "$demo/programs"
cp "$root/build/shell/vantelo-console" "$root/build/host/gui-session" "$root/build/host/content.json" \
  "$root/build/tools/demo/demo-ssh" "$demo/programs/"
console=$demo/programs/vantelo-console
tool=$demo/programs/gui-session
demo_ssh=$demo/programs/demo-ssh
console_pid=0
xvfb_pid=0
trap 'end_soak "$console_pid" "$demo"' EXIT
demo_host_files "$demo"
mkdir -p "$demo/bin"
cat >"$demo/bin/ssh" <<SSH
#!/bin/sh
exec '$demo_ssh' '$tool' '$demo/gui-session.json' "\$@"
SSH
chmod 755 "$demo/bin/ssh"

start_private_xvfb "$demo"

PATH="$demo/bin:$PATH" XDG_CACHE_HOME="$demo/cache" XDG_DATA_HOME="$demo/data" \
  XDG_CONFIG_HOME="$demo/config" XDG_STATE_HOME="$demo/state" GSETTINGS_BACKEND=memory \
  setsid "$console" "$@" >"$demo/console.log" 2>&1 &
console_pid=$!

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
window=
until [ -n "$window" ]; do
  sleep 1
  window=$(xdotool search --name '^Vantelo' 2>/dev/null | head -n 1) || true
done
# Focused, as the window in front: its scene draws as for a user looking at it.
xdotool windowfocus "$window" >/dev/null 2>&1 || true
sleep 10

echo "# minute web_min_kib console_min_kib load_avg" >"$output"
config=$demo/gui-session.json
for ((minute = 1; minute <= minutes; minute++)); do
  web_min=
  console_min=
  for ((tick = 0; tick < 12; tick++)); do
    second=$((tick * 5))
    if ((second % 20 == 0)); then
      xdotool windowfocus "$window" key "$( ((tick % 8 < 4)) && echo Down || echo Up)" \
        >/dev/null 2>&1 || true
    fi
    if ((tick == 0 && minute % 5 == 0)); then
      pkill -KILL -s "$console_pid" -x gui-session 2>/dev/null || true
      echo "# $minute: killed the session tool" >>"$output"
    fi
    if ((tick == 0 && minute % 7 == 0)); then
      if [ -e "$demo/host/server-running" ]; then rm "$demo/host/server-running"; else
        touch "$demo/host/server-running"; fi
      echo "# $minute: game server toggled" >>"$output"
    fi
    if ((tick == 0 && minute % 13 == 0)); then
      cp "$config" "$demo/config.good"
      echo '{ broken' >"$config"
      echo "# $minute: configuration broken" >>"$output"
    fi
    if ((tick == 0 && minute % 13 == 1 && minute > 1)); then
      cp "$demo/config.good" "$config"
      echo "# $minute: configuration restored" >>"$output"
    fi
    pid=$(web_process_of "$console_pid")
    if [ -n "$pid" ]; then
      web=$(rss_kib "$pid")
      [ -z "$web_min" ] || ((web < web_min)) && web_min=$web
    fi
    native=$(rss_kib "$console_pid")
    [ -z "$console_min" ] || ((native < console_min)) && console_min=$native
    sleep 5
  done
  read -r load _ </proc/loadavg
  echo "$minute ${web_min:-0} ${console_min:-0} $load" >>"$output"
done
