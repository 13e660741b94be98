# Shared by the end-to-end scripts (sourced): a work folder that the login users can read, the
# hosts they start, the real console under Xvfb, polling with deadlines and screenshots.
#
# The sourcing script sets `passed` as it goes and calls e2e_done at the end; fail() prints
# e2e_diagnose's output, which a script may define.
set -uo pipefail

work=$(mktemp -d)
chmod 755 "$work"
console_pid=
host_fds=()
host_pids=()
passed=0

e2e_cleanup() {
  [ -n "$console_pid" ] && ((console_pid > 0)) && kill "$console_pid" 2>/dev/null &&
    wait "$console_pid" 2>/dev/null
  # Closing a host's input stops it, and with it its sshd.
  local fd pid
  for fd in "${host_fds[@]}"; do exec {fd}>&-; done
  for pid in "${host_pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -n "${window:-}" ] && echo "--- window title: $(window_title)" && screenshot failure
  declare -F e2e_diagnose >/dev/null && e2e_diagnose
  # A test host of another checkout that writes this path directly captures reconnecting
  # consoles of every other test host.
  grep -q "sshd this login came through" /home/kollum/Vantelo/tools/gui-session 2>/dev/null ||
    echo "--- sudo's gui-session is not the dispatcher: another test's host may have taken over"
  echo "--- console output:"
  tail -20 "$work/console.log" 2>/dev/null
  echo "$passed passed, 1 failed"
  exit 1
}

ok() {
  echo "ok   $*"
  passed=$((passed + 1))
}

e2e_done() {
  echo "$passed passed, 0 failed"
}

# Polls a command until it succeeds; false when the time is up. The console must stay up.
wait_for() {  # SECONDS COMMAND...
  local deadline=$((SECONDS + $1))
  shift
  while ((SECONDS < deadline)); do
    "$@" && return 0
    [ -n "$console_pid" ] && ! kill -0 "$console_pid" 2>/dev/null && fail "the console exited"
    sleep 0.2
  done
  "$@"
}

# Copies a program from the build tree, which may sit in a home only its owner can enter, to
# where the login users can run it.
readable_program() {  # SOURCE NAME
  install -m 0755 "$1" "$work/$2"
}

# Runs a program without the input pipes of the hosts, which must close when this script
# closes them.
without_host_fds() {  # PROGRAM ARGS...
  local fd
  for fd in "${host_fds[@]}"; do exec {fd}>&-; done
  exec "$@"
}

# Starts a host program that prints NAME=VALUE lines, LAST_NAME last, and then runs until its
# input closes; each NAME becomes a shell variable.
start_host() {  # LAST_NAME PROGRAM ARGS...
  local last=$1 out="$work/host-${#host_pids[@]}.out" fd line
  shift
  exec {fd}> >(without_host_fds "$@" >"$out" 2>>"$work/hosts.log")
  host_pids+=($!)
  host_fds+=("$fd")
  host_started() { grep -q "^$last=" "$out" 2>/dev/null; }
  wait_for 60 host_started || fail "$1 did not start: $(cat "$work/hosts.log")"
  while IFS= read -r line; do
    [[ "$line" == *=* ]] && printf -v "${line%%=*}" '%s' "${line#*=}"
  done <"$out"
}

# The console, its ssh mapped to the demo host, and its main window.
start_console() {  # CONSOLE SSH_DIR
  PATH="$2:$PATH" without_host_fds "$1" >"$work/console.log" 2>&1 &
  console_pid=$!
  window=$(timeout 60 xdotool search --sync --name "Vantelo" | head -1)
  [ -n "$window" ] || fail "the console's window never appeared"
}

window_title() { xdotool getwindowname "$window" 2>/dev/null; }

# A screenshot of the whole screen, kept in SHOTS_DIR when the caller sets it.
screenshot() {  # NAME
  [ -n "${SHOTS_DIR:-}" ] || return 0
  mkdir -p "$SHOTS_DIR"
  sleep 0.5  # the page draws what the host holds at its next poll, every 100 ms
  import -window root "$SHOTS_DIR/$1.png" && echo "     screenshot $SHOTS_DIR/$1.png"
}

# Packs a folder with make-ui-bundle and publishes it in a releases folder, as an operator
# would: written beside it and renamed in, so the host never reads half a file.
publish() {  # MAKE_UI_BUNDLE FOLDER RELEASES_DIR NAME
  "$1" pack "$2" -o "$3/.$4.tmp" 2>/dev/null || fail "pack $2"
  chmod 644 "$3/.$4.tmp"
  mv "$3/.$4.tmp" "$3/$4.json"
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
