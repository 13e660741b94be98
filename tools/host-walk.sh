#!/usr/bin/env bash
# Walks every screen of the real console against a local gui-session and screenshots each
# stop, for a person to look at: the console runs under Xvfb with an `ssh` first on its PATH
# that starts the built gui-session on a fresh state directory, keys go in with xdotool.
#
#   tools/host-walk.sh OUTDIR        (after a build; needs xvfb-run, xdotool, ImageMagick)
#
# The shots are OUTDIR/NN-name.png, in walking order.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:?usage: tools/host-walk.sh OUTDIR}")
mkdir -p "$out"

work=$(mktemp -d /tmp/host-walk.XXXXXX)
trap 'rm -rf "$work"' EXIT
cat >"$work/apply-hook" <<'HOOK'
#!/bin/sh
test -s "$1"
HOOK
chmod 755 "$work/apply-hook"
cat >"$work/ssh" <<SSH
#!/bin/sh
exec $(realpath build/host/gui-session) --state-dir "$work/state" \
  --settings-file "$work/game-settings.json" --status-command /usr/bin/true \
  --apply-hook "$work/apply-hook"
SSH
chmod 755 "$work/ssh"

# name|keys (xdotool key names; x confirm, c back, z details, q/e tabs, Escape back)
walk=(
  "room|"
  "tips|z"
  "editor-name|c x"
  "editor-typed|shift+a b Left"
  "room-after-editor|Escape Down Down Right"
  "rotation|Down Down x"
  "actions|x"
  "rules-picker|x"
  "rules-picker-moved|Down Up"
  "maps-picker|x"
  "map-layout|z"
  "map-layout-level|e"
  "map-options|c x"
  "map-options-dp|Down"
  "weapons-dp|z"
  "weapons-dp-tab|e"
  "weapon-info|q Right Right z"
  "weapon-info-page|e"
  "preview|c c x"
  "settings-catalog|x"
  "common-readonly|x"
  "weapons-readonly|Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down x"
  "rule-fields|c c Down x"
  "apply-catalog|c Down x"
  "settings|Down Down x"
  "tdm|Down x Right"
  "common|Up x Down"
  "common-weapon-switch|Down Down Down Down Down Down Down Down x Down"
  "weapons-editable|x Right Right x"
  "apply|c c c Down Down x"
)

XVFB_KEYS=$(printf '%s\n' "${walk[@]}") OUT="$out" WORK="$work" CONSOLE=$(realpath build/shell/vantelo-console) \
  xvfb-run -a -s "-screen 0 1280x720x24" bash -c '
    set -euo pipefail
    PATH="$WORK:$PATH" "$CONSOLE" >"$WORK/console.log" 2>&1 &
    console=$!
    sleep 8
    window=$(xdotool search --sync --onlyvisible --name "Vantelo" | head -1)
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    n=0
    while IFS="|" read -r name keys; do
      for key in $keys; do xdotool key --window "$window" "$key"; sleep 0.5; done
      sleep 1.5
      import -window root "$OUT/$(printf %02d $n)-$name.png"
      n=$((n + 1))
    done <<<"$XVFB_KEYS"
    if [ "$console" -gt 0 ]; then kill "$console"; fi
    wait "$console" || true
  '
echo "shots in $out"
