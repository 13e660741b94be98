#!/usr/bin/env bash
# Resident memory of a bare WebKitGTK window that only asks the native side through a script
# message handler with reply (or, with "timer", only waits on a timer), on a private Xvfb: once
# a minute the lowest resident set and the lowest anonymous resident memory of its web process
# over that minute (samples every 2 s). Beside bench/web_memory_soak.sh it tells what WebKit
# keeps per bridge reply from what the console keeps.
#
#   bench/bare_bridge_soak.sh [MINUTES] [OUTPUT] [reply|timer] [PERIOD_MS]
#                                   (default 15 minutes, stdout, reply, 26 ms: the console's
#                                    38 bridge calls a second)
#
# Output: one line per minute, "minute web_rss_min_kib web_anon_min_kib". Needs make build.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/soak-display.sh
minutes=${1:-15}
output=${2:-/dev/stdout}
mode=${3:-reply}
period=${4:-26}
work=$(mktemp -d "${TMPDIR:-/tmp}/bare-bridge-soak.XXXXXX")
window_pid=0
xvfb_pid=0
trap 'end_soak "$window_pid" "$work"' EXIT
cp build/bench/bare_bridge_window "$work/"

start_private_xvfb "$work"
XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
  GSETTINGS_BACKEND=memory setsid "$work/bare_bridge_window" "$mode" "$period" \
  >"$work/window.log" 2>&1 &
window_pid=$!
sleep 15

echo "# minute web_rss_min_kib web_anon_min_kib ($mode every $period ms)" >"$output"
for ((minute = 1; minute <= minutes; minute++)); do
  rss_min=
  anon_min=
  for ((tick = 0; tick < 30; tick++)); do
    pid=$(web_process_of "$window_pid")
    if [ -n "$pid" ]; then
      read -r rss anon < <(awk '/^VmRSS:/ { r = $2 } /^RssAnon:/ { a = $2 } END { print r, a }' \
        "/proc/$pid/status" 2>/dev/null || echo "0 0")
      [ -z "$rss_min" ] || ((rss < rss_min)) && rss_min=$rss
      [ -z "$anon_min" ] || ((anon < anon_min)) && anon_min=$anon
    fi
    sleep 2
  done
  echo "$minute ${rss_min:-0} ${anon_min:-0}" >>"$output"
done
