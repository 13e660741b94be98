# Shared by the memory soaks: a private Xvfb for one run, the web process of a program started
# on it, and what outlives that program's process group. Source it; bash only.

# Starts Xvfb in WORK (its display number in WORK/display, its log in WORK/xvfb.log), sets
# xvfb_pid and exports DISPLAY for X11 only.
start_private_xvfb() {
  local work=$1
  setsid Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x800x24 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  until grep -q '^[0-9]' "$work/display" 2>/dev/null; do sleep 0.1; done
  export DISPLAY=:$(head -n 1 "$work/display")
  unset WAYLAND_DISPLAY
  export GDK_BACKEND=x11
  until xdpyinfo >/dev/null 2>&1; do sleep 0.1; done
}

# The pid of PID's WebKit web process, or nothing while it has none.
web_process_of() {
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    [[ "$(cat "/proc/$child/comm" 2>/dev/null)" == WebKitWebProces* ]] && echo "$child" && return
  done
}

# Ends the process group PGID, WebKit's accessibility bus (it runs in a session of its own, under
# WORK's cache directory) and the Xvfb, and removes WORK.
end_soak() {
  local pgid=$1 work=$2
  ((pgid > 0)) && kill -KILL -- "-$pgid" 2>/dev/null
  pkill -TERM -f "^/usr/bin/dbus-daemon .*$work/cache/at-spi/" 2>/dev/null
  ((xvfb_pid > 0)) && kill -TERM "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf -- "$work"
}
