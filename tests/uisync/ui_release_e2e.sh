#!/usr/bin/env bash
# UI releases end to end: the real console under Xvfb, its system ssh link reaching, through a
# real sshd on 127.0.0.1 and sudo, a host that offers bundles, and the built page driving
# sync_ui, handoff and resume.
#
#   ui_release_e2e.sh CONSOLE MAKE_UI_BUNDLE RELEASE_HOST SESSION_PROGRAM PAGE_DIR DEMO_HOST
#
# 1. The host offers release A: the page hands off and reloads; the new page reports ready with
#    A's marked version and confirms, so A outlives the watchdog.
# 2. The host offers a bundle whose page never calls resume: it is shown (its window title is
#    "Broken"), then rolled back after 15 s, and the page reloads into A.
# 3. The host keeps offering that bundle: it is refused. Release C is then accepted.
source "$(dirname "$0")/../support/e2e_lib.sh"
console=$1 make_ui_bundle=$2 release_host=$3 session_program=$4 page_dir=$5 demo_host=$6
e2e_diagnose() {
  echo "--- host requests (ops):"
  sed -E 's/.*"op":"([a-z_]+)".*/\1/' "$work/host/requests.log" 2>/dev/null | uniq -c | tail -20
  echo "--- ui requests:"
  grep '"op":"ui"' "$work/host/requests.log" 2>/dev/null | cut -c1-120
  echo "--- readiness versions:"
  grep -o '"version":"[^"]*"' "$work/host/requests.log" 2>/dev/null | uniq -c
}

# Bundles: the built page whose readiness reports carry a version of its own, so that the host
# sees which release a page came from, and a page without any script, known by its title.
built_version=$(built_page_version "$page_dir")
release_from_page() {  # NAME
  marked_page "$page_dir" "$work/$1" "$1"
  "$make_ui_bundle" pack "$work/$1" -o "$work/$1.json" 2>/dev/null || fail "pack $1"
}
release_from_page a
release_from_page c
mkdir -p "$work/broken"
printf '<!doctype html><title>Broken</title><p>This page never confirms.</p>\n' \
  >"$work/broken/index.html"
"$make_ui_bundle" pack "$work/broken" -o "$work/broken.json" 2>/dev/null || fail "pack broken"
version_of() { sed -n 's/^version //p' < <("$make_ui_bundle" verify "$1"); }
version_a=$(version_of "$work/a.json")

# The host: sshd on 127.0.0.1, where yrn runs gui-session as kollum through sudo; gui-session
# is the release host in front of gui-session, both keeping their files in $work/host. kollum
# runs them, so they are copied out of the build tree (gui-session with its content file),
# which may sit in a home that only its owner can enter.
readable_program "$release_host" release-host
readable_session "$session_program"
session_tool session --state-dir "$work/host/state"
host_tool gui-session "$work/release-host" "$work/host" "$work/session"
start_host PATH_DIR "$demo_host" "$work/gui-session"
offer() { cp "$work/$1.json" "$work/host/offer.json.new" && mv "$work/host/offer.json.new" "$work/host/offer.json"; }

# Readiness reports of the pages of one release, and waiting for more of them.
ready_count() { cat "$work/host/requests.log" 2>/dev/null | grep -cF "\"version\":\"$built_version+$1\""; }
more_ready() { (($(ready_count "$1") > $2)); }
# Every title the main window takes, in order, for the page without a script, whose title stays.
titles=$work/titles.log
title_seen_after() {  # LINE TITLE: the title appeared after that many logged titles
  tail -n +"$(($1 + 1))" "$titles" | grep -qF "= \"$2\""
}
title_count() { wc -l <"$titles"; }
# The known_version of the n-th ui request (1-based), waiting for it to arrive.
known_version() {  # N SECONDS
  local deadline=$((SECONDS + $2))
  while ((SECONDS < deadline)); do
    local line
    line=$(grep '"op":"ui"' "$work/host/requests.log" 2>/dev/null | sed -n "${1}p")
    if [ -n "$line" ]; then
      sed -E 's/.*"known_version":"([0-9a-f]*)".*/\1/' <<<"$line"
      return 0
    fi
    sleep 0.2
  done
  return 1
}
version_c=$(version_of "$work/c.json")

offer a
start_console "$console" "$PATH_DIR"
start_background xprop -spy -id "$window" _NET_WM_NAME >"$titles" 2>/dev/null

wait_for 90 more_ready a 0 || fail "release A was never shown"
ok "release A accepted, handed off, reloaded and served"
accepted_at=$SECONDS
# The new page's first sync reports A; a sync more than 15 s later, when the watchdog has
# long woken, still does: the page confirmed A.
[ "$(known_version 2 30)" = "$version_a" ] || fail "the reloaded page did not report release A"
n=3
until v=$(known_version $n 60) && ((SECONDS - accepted_at > 16)); do
  [ -n "${v:-}" ] || fail "no sync_ui after the watchdog's time"
  n=$((n + 1))
done
[ "$v" = "$version_a" ] || fail "release A did not outlive its watchdog (known version '$v')"
ok "release A confirmed by its page"

offer broken
mark=$(title_count)
wait_for 60 title_seen_after "$mark" "Broken" || fail "the unconfirming release was never shown"
shown_at=$SECONDS
ready_a=$(ready_count a)
wait_for 40 more_ready a "$ready_a" || fail "the unconfirmed release was not rolled back"
elapsed=$((SECONDS - shown_at))
((elapsed >= 10)) || fail "rolled back after only ${elapsed}s"
ok "unconfirmed release rolled back after ${elapsed}s, the page reloaded into release A"

# The host still offers the rolled-back bundle: the next exchange refuses it.
asked=$(grep -c '"op":"ui"' "$work/host/requests.log")
mark=$(title_count)
[ "$(known_version $((asked + 1)) 45)" = "$version_a" ] || fail "no sync_ui after the roll-back"
[ "$(known_version $((asked + 2)) 45)" = "$version_a" ] ||
  fail "the rolled-back release was accepted again"
title_seen_after "$mark" "Broken" && fail "the rolled-back release was shown again"
ok "rolled-back release refused when offered again"

offer c
wait_for 60 more_ready c 0 || fail "a different release was not accepted"
asked=$(grep -c '"op":"ui"' "$work/host/requests.log")
[ "$(known_version $((asked + 1)) 45)" = "$version_c" ] || fail "release C was not kept"
ok "a different release accepted afterwards"
e2e_done
