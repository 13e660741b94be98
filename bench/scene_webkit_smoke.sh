#!/usr/bin/env bash
# A short run of the scene benchmark in WebKitGTK under Xvfb, on the harness that the Chromium
# run built: passes when every screen reports nodes, draw calls and a time for both players.
#
#   scene_webkit_smoke.sh BARE_WEBVIEW HARNESS_DIR
set -uo pipefail
bare_webview=$1 harness=$2
output=$(timeout 150 xvfb-run -a "$bare_webview" "$harness" "/index.html?scene-bench-smoke" 2>&1)
status=$?
line=$(printf '%s\n' "$output" | grep '^\[{"name"' | tail -1)
echo "$line"
if [ $status -ne 0 ] || [ -z "$line" ]; then
  printf '%s\n' "$output" | tail -20
  echo "FAIL: no measurement (status $status)"
  exit 1
fi
# Each screen: a naive and a batched record with nodes, drawCalls and ms.
node -e '
  const results = JSON.parse(process.argv[1]);
  const ok = (r) => r && ["nodes", "quads", "drawCalls", "ms"].every((k) => Number.isFinite(r[k])) && r.drawCalls > 0;
  const bad = results.filter((s) => !ok(s.naive) || !ok(s.batched));
  if (results.length === 0 || bad.length > 0) {
    console.log("FAIL: numbers missing for", bad.map((s) => s.name).join(", ") || "every screen");
    process.exit(1);
  }
  for (const s of results) console.log(`${s.name}: draw calls ${s.naive.drawCalls} → ${s.batched.drawCalls}, ms ${s.naive.ms.toFixed(2)} → ${s.batched.ms.toFixed(2)}`);
' "$line"
