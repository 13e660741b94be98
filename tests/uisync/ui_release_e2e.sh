#!/usr/bin/env bash
# UI releases end to end: the real console under Xvfb, its system ssh link reaching a host that
# offers bundles, and the built page driving sync_ui, handoff and resume.
#
#   ui_release_e2e.sh CONSOLE MAKE_UI_BUNDLE RELEASE_HOST SESSION_PROGRAM PAGE_DIST
#
# 1. The host offers release A: the page hands off and reloads; the window title (the page's
#    document title) becomes "Release A"; the new page confirms, so A outlives the watchdog.
# 2. The host offers a bundle whose page never calls resume: it is shown, then rolled back after
#    15 s, and the page reloads into A.
# 3. The host keeps offering that bundle: it is refused. Release C is then accepted.
set -uo pipefail
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
console=$1 make_ui_bundle=$2 release_host=$3 session_program=$4 page_dist=$5
work=$(mktemp -d)
console_pid=
cleanup() {
  [ -n "$console_pid" ] && kill "$console_pid" 2>/dev/null && wait "$console_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- host requests (ops):"
  sed -E 's/.*"op":"([a-z_]+)".*/\1/' "$work/host/requests.log" 2>/dev/null | uniq -c | tail -20
  import -window root "$work/../ui-release-e2e-failure.png" 2>/dev/null
  echo "0 passed, 1 failed"
  exit 1
}

# Bundles: the built page with its own title, and a page without any script.
release_from_page() {  # NAME TITLE
  cp -r "$page_dist" "$work/$1"
  sed -i -E "s|<title>[^<]*</title>|<title>$2</title>|" "$work/$1/index.html"
  "$make_ui_bundle" pack "$work/$1" -o "$work/$1.json" 2>/dev/null || fail "pack $1"
}
release_from_page a "Release A"
release_from_page c "Release C"
mkdir -p "$work/broken"
printf '<!doctype html><title>Broken</title><p>This page never confirms.</p>\n' \
  >"$work/broken/index.html"
"$make_ui_bundle" pack "$work/broken" -o "$work/broken.json" 2>/dev/null || fail "pack broken"
version_of() { sed -n 's/^version //p' < <("$make_ui_bundle" verify "$1"); }
version_a=$(version_of "$work/a.json")

# The console's ssh is ours: it runs the host instead of logging in anywhere.
mkdir -p "$work/bin" "$work/host"
cat >"$work/bin/ssh" <<SSH
#!/bin/sh
exec "$release_host" "$work/host" "$session_program"
SSH
chmod +x "$work/bin/ssh"
offer() { cp "$work/$1.json" "$work/host/offer.json.new" && mv "$work/host/offer.json.new" "$work/host/offer.json"; }
ui_requests() { grep -c '"op":"ui"' "$work/host/requests.log" 2>/dev/null || echo 0; }

title_is() { xdotool search --name "^$1\$" >/dev/null 2>&1; }
wait_title() {  # TITLE SECONDS
  local deadline=$((SECONDS + $2))
  while ((SECONDS < deadline)); do
    title_is "$1" && return 0
    kill -0 "$console_pid" 2>/dev/null || fail "the console exited"
    sleep 0.2
  done
  return 1
}

offer a
PATH="$work/bin:$PATH" "$console" >"$work/console.log" 2>&1 &
console_pid=$!

wait_title "Release A" 90 || fail "release A was never shown"
echo "ok   release A accepted, handed off and shown"
# The watchdog would roll back 15 s after the acceptance; the new page confirmed in time.
sleep 20
title_is "Release A" || fail "release A did not stay after its watchdog"
echo "ok   release A confirmed by its page"

offer broken
wait_title "Broken" 60 || fail "the unconfirming release was never shown"
shown_at=$SECONDS
wait_title "Release A" 40 || fail "the unconfirmed release was not rolled back"
elapsed=$((SECONDS - shown_at))
((elapsed >= 10)) || fail "rolled back after only ${elapsed}s"
echo "ok   unconfirmed release rolled back after ${elapsed}s, page reloaded into release A"

# The host still offers the rolled-back bundle: the next exchanges refuse it.
asked=$(ui_requests)
deadline=$((SECONDS + 45))
while (($(ui_requests) < asked + 1)) && ((SECONDS < deadline)); do sleep 0.5; done
(($(ui_requests) >= asked + 1)) || fail "no further sync_ui after the roll-back"
sleep 2
title_is "Release A" || fail "the rolled-back release was accepted again"
grep -q "\"known_version\":\"$version_a\"" "$work/host/requests.log" ||
  fail "the console never reported release A as its known version"
echo "ok   rolled-back release refused when offered again"

offer c
wait_title "Release C" 60 || fail "a different release was not accepted"
echo "ok   a different release accepted afterwards"
echo "4 passed, 0 failed"
