# Sourced by scripts/demo and scripts/demo-sshd: the demo host's files, all under one
# directory.
#
#   demo_host_files DIR   writes DIR/gui-session.json, the configuration gui-session runs with:
#                         state in DIR/host/state, Apply writing DIR/host/game-settings.json
#                         and running DIR/apply-hook, releases from DIR/releases. The simulated
#                         game server "runs" while DIR/host/server-running exists; it starts
#                         running.
demo_host_files() {
  local dir=$1
  # The paths go into JSON and a shell script as they are.
  if [[ ! "$dir" =~ ^/[A-Za-z0-9._/+-]+$ ]]; then
    echo "The demo directory's path $dir holds characters the demo does not quote;" \
      "set TMPDIR to a plain path." >&2
    return 1
  fi
  mkdir -p "$dir/host" "$dir/releases"
  cat >"$dir/apply-hook" <<HOOK
#!/bin/sh
# The demo's apply hook: the simulated server takes the settings file and (re)starts.
test -s "\$1" && touch "$dir/host/server-running"
HOOK
  chmod 755 "$dir/apply-hook"
  cat >"$dir/gui-session.json" <<CONFIG
{
  "state_dir": "$dir/host/state",
  "settings_file": "$dir/host/game-settings.json",
  "status_command": ["/usr/bin/test", "-e", "$dir/host/server-running"],
  "apply_hook": "$dir/apply-hook",
  "releases_dir": "$dir/releases"
}
CONFIG
  touch "$dir/host/server-running"
}
