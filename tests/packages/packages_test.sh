#!/usr/bin/env bash
# The Debian packages as a machine would receive them: cpack packs the built tree into a
# temporary directory, dpkg-deb -x unpacks each package into its own staging root (nothing is
# installed into this system), and the staged files are checked and run.
#
#   packages_test.sh BUILD_DIR VERSION
#
# Both: lintian finds nothing to say about either package (errors, warnings).
# Console: the exact file list with modes and owners, control fields, icon sizes, the desktop
# entry and AppStream metadata (Debian's validators) and how they name each other, the fonts'
# licence in the copyright file, then the staged program: --version and --help without a
# display, and under Xvfb its window opens, with the class the desktop entry names and the
# icon found in the staged icon theme.
# Host tool: the file list, control fields, --help through the /usr/bin link, and requests
# served with the packaged content file (the build tree's is hidden) and the example
# configuration.
set -uo pipefail
build=$1 version=$2
app_id=org.vantelo.yrn2.control
work=$(mktemp -d)
console_pid=
cleanup() {
  if [ -n "$console_pid" ] && [ "$console_pid" -gt 0 ]; then
    kill "$console_pid" 2>/dev/null
    wait "$console_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/checks.sh"
# A validator that is not installed skips its check; CI (CONSOLE_TESTS_NO_SKIP=1) fails instead.
have() {
  command -v "$1" >/dev/null && return
  if [ "${CONSOLE_TESTS_NO_SKIP:-}" = 1 ]; then
    echo "  $1 is missing (scripts/bootstrap installs it)" >&2
    return 1
  fi
  echo "SKIP: $1 is not installed" >&2
  return 2
}

# --- pack ----------------------------------------------------------------------------------
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "0 passed, 1 failed"
  exit 1
fi
arch=$(dpkg --print-architecture)
console_deb=$work/out/vantelo-console_${version}_${arch}.deb
host_deb=$work/out/vantelo-gui-session_${version}_${arch}.deb
check "cpack wrote exactly the two packages" \
  same "$(basename "$console_deb") $(basename "$host_deb")" "$(cd "$work/out" && echo *.deb)"
[ -f "$console_deb" ] && [ -f "$host_deb" ] || { echo "$passed passed, $((failed + 1)) failed"; exit 1; }

# --- contents --------------------------------------------------------------------------------
# Every entry that is not a directory, as "mode owner path [-> target]"; directories are only
# checked for their mode and owner.
entries() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { $3 = $4 = $5 = ""; print }' | tr -s ' ' | sort; }
dirs_ok() { ! dpkg-deb -c "$1" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' | grep .; }

icon_sizes="32 48 64 128 256"
expected_console=$(
  {
    echo "-rwxr-xr-x root/root ./usr/bin/vantelo-console"
    echo "-rw-r--r-- root/root ./usr/share/applications/$app_id.desktop"
    for size in $icon_sizes; do
      echo "-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x$size/apps/$app_id.png"
    done
    echo "-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/$app_id.svg"
    echo "-rw-r--r-- root/root ./usr/share/metainfo/$app_id.metainfo.xml"
    echo "-rw-r--r-- root/root ./usr/share/doc/vantelo-console/changelog.gz"
    echo "-rw-r--r-- root/root ./usr/share/doc/vantelo-console/copyright"
    echo "-rw-r--r-- root/root ./usr/share/man/man1/vantelo-console.1.gz"
  } | sort
)
expected_host=$(sort <<'LIST'
lrwxrwxrwx root/root ./usr/bin/gui-session -> ../lib/vantelo-gui-session/gui-session
-rwxr-xr-x root/root ./usr/lib/vantelo-gui-session/gui-session
-rw-r--r-- root/root ./usr/lib/vantelo-gui-session/content.json
lrwxrwxrwx root/root ./usr/lib/vantelo-gui-session/gui-session.json -> /etc/vantelo-gui-session/gui-session.json
-rw-r--r-- root/root ./usr/share/doc/vantelo-gui-session/README.md
-rw-r--r-- root/root ./usr/share/doc/vantelo-gui-session/examples/gui-session.json
-rw-r--r-- root/root ./usr/share/doc/vantelo-gui-session/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/vantelo-gui-session/copyright
-rw-r--r-- root/root ./usr/share/man/man8/gui-session.8.gz
LIST
)
check "console package files" same "$expected_console" "$(entries "$console_deb")"
check "host package files" same "$expected_host" "$(entries "$host_deb")"
check "console package directories" dirs_ok "$console_deb"
check "host package directories" dirs_ok "$host_deb"

# --- control fields --------------------------------------------------------------------------
field() { dpkg-deb -f "$1" "$2"; }
for pair in "$console_deb vantelo-console" "$host_deb vantelo-gui-session"; do
  set -- $pair
  check "$2 name" same "$2" "$(field "$1" Package)"
  check "$2 version" same "$version" "$(field "$1" Version)"
  check "$2 architecture" same "$arch" "$(field "$1" Architecture)"
  check "$2 maintainer" contains "$(field "$1" Maintainer)" "Vantelo console developers <"
  check "$2 description" [ "$(field "$1" Description | wc -l)" -ge 3 ]
done
console_depends=$(field "$console_deb" Depends)
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libssh2-1 libssl3 libcurl4 libsodium23 libc6 openssh-client; do
  check "console depends on $library" contains "$console_depends" "$library"
done
host_depends=$(field "$host_deb" Depends)
check "host tool depends on libstdc++6" contains "$host_depends" "libstdc++6"
lacks() { ! grep -q "$2" <<<"$1" || { echo "  \"$2\" in: $1" >&2; return 1; }; }
check "host tool needs no desktop libraries" lacks "$host_depends" "gtk\|webkit"

# --- lintian --------------------------------------------------------------------------------
# Its tags go to standard output; as root it also warns about that on standard error, which
# is no finding about the packages.
lintian_clean() {  # DEB
  have lintian
  case $? in 1) return 1 ;; 2) return 0 ;; esac
  local tags
  # lintian leaves temporary files behind (mldbm-elf-*): they go to the work folder.
  mkdir -p "$work/lintian-tmp"
  tags=$(TMPDIR="$work/lintian-tmp" lintian --fail-on error,warning "$1" 2>"$work/lintian.err")
  local status=$?
  [ -z "$tags" ] && [ "$status" -eq 0 ] && return
  echo "$tags" >&2
  cat "$work/lintian.err" >&2
  return 1
}
check "lintian finds nothing in the console package" lintian_clean "$console_deb"
check "lintian finds nothing in the host tool package" lintian_clean "$host_deb"

# --- the staged console ---------------------------------------------------------------------
root=$work/console-root
dpkg-deb -x "$console_deb" "$root"
share=$root/usr/share
desktop=$share/applications/$app_id.desktop
metainfo=$share/metainfo/$app_id.metainfo.xml
entry() { sed -n "s/^$1=//p" "$desktop"; }

for size in $icon_sizes; do
  check "${size}px icon is ${size}x$size" \
    same "$size $size" "$(identify -format '%w %h' "$share/icons/hicolor/${size}x$size/apps/$app_id.png")"
done
copyright=$share/doc/vantelo-console/copyright
check "the copyright file is machine-readable" \
  contains "$(head -1 "$copyright")" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
check "the copyright file carries the fonts' licence" \
  contains "$(cat "$copyright")" "The OFL allows the licensed fonts to be used, studied, modified"
check "the staged console tells its version without a display" \
  same "vantelo-console $version" "$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/vantelo-console" --version)"
check "the staged man page is the console's" \
  contains "$(zcat "$share/man/man1/vantelo-console.1.gz")" ".TH VANTELO-CONSOLE 1"
check "scalable icon is SVG" contains "$(head -c 200 "$share/icons/hicolor/scalable/apps/$app_id.svg")" "<svg"

validate_desktop() {
  have desktop-file-validate
  case $? in 1) return 1 ;; 2) return 0 ;; esac
  local out
  out=$(desktop-file-validate "$desktop" 2>&1)
  [ -z "$out" ] || { echo "$out" >&2; return 1; }
}
validate_metainfo() {
  have appstreamcli
  case $? in 1) return 1 ;; 2) return 0 ;; esac
  appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log" >&2; return 1; }
}
check "desktop entry validates" validate_desktop
check "metainfo validates" validate_metainfo
check "desktop entry starts the installed program" [ -x "$root/usr/bin/$(entry Exec)" ]
check "desktop entry names the installed icon" same "$app_id" "$(entry Icon)"
xml() { sed -n "s|.*<$1[^>]*>\(.*\)</$1>.*|\1|p" "$metainfo"; }
check "metainfo id is the application id" same "$app_id" "$(xml id)"
check "metainfo launches the desktop entry" same "$app_id.desktop" "$(xml launchable)"
check "metainfo names the program" same "$(entry Exec)" "$(xml binary)"
check "metainfo release is the package version" \
  same "$version" "$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo")"

# The staged program under Xvfb, with the staged icon theme first.
window_opens() {
  cat >"$work/window.sh" <<'SCRIPT'
program=$1 report=$2
"$program" >/dev/null 2>&1 &
pid=$!
echo "pid $pid" >"$report"
# Asked again until it answers: `search --sync` gives up when one of GTK's short-lived start-up
# windows vanishes while it walks the window tree.
window=
for _ in $(seq 180); do
  window=$(xdotool search --onlyvisible --pid "$pid" --name '^Vantelo · ' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.5
done
echo "window $window" >>"$report"
if [ -n "$window" ]; then
  xprop -id "$window" WM_CLASS >>"$report"
  xprop -id "$window" _NET_WM_ICON | head -c 80 >>"$report"
  echo >>"$report"
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
SCRIPT
  XDG_DATA_DIRS="$share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" \
    xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/window.sh" "$root/usr/bin/vantelo-console" \
    "$work/window.log"
  grep -q "^window [0-9]" "$work/window.log" || { cat "$work/window.log" >&2; return 1; }
}
check "the staged console opens its window" window_opens
wm_class=$(entry StartupWMClass)
check "the window's class is the desktop entry's StartupWMClass" \
  same "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" "$(grep WM_CLASS "$work/window.log")"
check "the window shows the staged icon" \
  contains "$(grep _NET_WM_ICON "$work/window.log")" "_NET_WM_ICON(CARDINAL) = "

# --- the staged host tool -------------------------------------------------------------------
host_root=$work/host-root
dpkg-deb -x "$host_deb" "$host_root"
tool=$host_root/usr/lib/vantelo-gui-session/gui-session
example=$host_root/usr/share/doc/vantelo-gui-session/examples/gui-session.json
check "gui-session --help through the /usr/bin link" \
  contains "$("$host_root/usr/bin/gui-session" --help)" "Usage: gui-session"

# The program falls back to the build tree's content file; hide it, so that only the packaged
# one can serve. A private mount namespace keeps the hiding to this one command.
hidden() {
  local as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
  unshare --mount "${as_root[@]}" sh -c 'mount -t tmpfs none "$1" && shift && exec "$@"' \
    sh "$build/host" "$@"
}
requests='{"op":"snapshot"}
{"op":"native_feed"}'
answers=$(hidden "$tool" --config "$example" --state-dir "$work/state" \
  --settings-file "$work/game-settings.json" <<<"$requests" 2>"$work/tool.err")
snapshot=$(sed -n 1p <<<"$answers")
feed=$(sed -n 2p <<<"$answers")
check "the packaged content serves a snapshot" contains "$snapshot" '{"ok":true,"value":{'
check "the snapshot names the packaged content" \
  contains "$snapshot" "\"content\":$(python3 -c 'import json, sys; print(json.dumps(json.load(open(sys.argv[1]))["version"]))' \
    "$host_root/usr/lib/vantelo-gui-session/content.json")"
check "the example configuration is read" \
  same "{\"ok\":true,\"value\":{\"endpoint\":$(sed -n 's/^ *"native_feed": *\("[^"]*"\).*/\1/p' "$example")}}" \
  "$feed"
[ "$failed" -eq 0 ] || { echo "--- gui-session's errors:"; cat "$work/tool.err"; }

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
