#!/usr/bin/env bash
# make-ui-bundle end to end: pack a page directory, verify the result with the console's own
# check, and see both refuse what the console would refuse.
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

check() {  # check NAME EXPECTED_STATUS EXPECTED_TEXT COMMAND...
  local name=$1 want_status=$2 want_text=$3
  shift 3
  local out status
  out=$("$@" 2>&1)
  status=$?
  if [ "$status" -ne "$want_status" ] || ! grep -qF -- "$want_text" <<<"$out"; then
    echo "FAIL $name: status $status (wanted $want_status), output:"
    echo "$out" | head -20
    failures=$((failures + 1))
  else
    echo "ok   $name"
    passes=$((passes + 1))
  fi
}

mkdir -p "$work/page/assets" "$work/page/game"
printf 'abc' >"$work/page/index.html"
printf 'console.log(1);\n' >"$work/page/assets/index-Ab12.js"
head -c 70000 /dev/urandom >"$work/page/game/key.png"
: >"$work/page/game/empty.svg"

check "pack a page" 0 "packed 4 files" "$tool" pack "$work/page" -o "$work/bundle.json"
check "verify it" 0 "game/key.png 70000" "$tool" verify "$work/bundle.json"
check "verify lists the empty file" 0 "game/empty.svg 0" "$tool" verify "$work/bundle.json"
check "pack to standard output" 0 '"protocol":1' "$tool" pack "$work/page"

# The version printed by pack and by verify are the same digest of the manifest.
packed=$("$tool" pack "$work/page" -o "$work/again.json" 2>&1 | sed -n 's/.*version //p')
verified=$("$tool" verify "$work/again.json" | sed -n 's/^version //p')
if [ -z "$packed" ] || [ "$packed" != "$verified" ]; then
  echo "FAIL versions differ: '$packed' vs '$verified'"
  failures=$((failures + 1))
else
  passes=$((passes + 1))
fi

# The worked example of the format.
printf '{"protocol":1,"version":"17cc642fce3922d0d459f0e3a5abde8ee6a072bf8e830bab6ec7e2f73f2efba7","files":{"index.html":{"data":"YWJj","sha256":"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}}}' >"$work/example.json"
check "worked example" 0 "version 17cc642fce3922d0d459f0e3a5abde8ee6a072bf8e830bab6ec7e2f73f2efba7" \
  "$tool" verify "$work/example.json"

sed 's/"YWJj"/"YWJk"/' "$work/example.json" >"$work/tampered.json"
check "tampered file" 1 "UI asset hash mismatch" "$tool" verify "$work/tampered.json"
printf '{"files":' >"$work/cut.json"
check "not JSON" 1 "is not JSON" "$tool" verify "$work/cut.json"
check "missing file" 1 "cannot read" "$tool" verify "$work/none.json"

cp -r "$work/page" "$work/bad"
printf '{}' >"$work/bad/data.json"
printf 'x' >"$work/bad/game/my key.png"
check "refuses unknown content type" 1 "data.json: the path's extension has no content type" \
  "$tool" pack "$work/bad" -o "$work/bad.json"
check "refuses a space" 1 "game/my key.png: the path has a character" "$tool" pack "$work/bad"
mkdir -p "$work/noshell/assets"
printf '1' >"$work/noshell/assets/a.js"
check "needs a page shell" 1 "has no index.html" "$tool" pack "$work/noshell"
check "no directory" 1 "is not a directory" "$tool" pack "$work/none"
check "usage" 2 "usage:" "$tool" pack

if [ -e "$work/bad.json" ]; then
  echo "FAIL a refused pack wrote its output"
  failures=$((failures + 1))
fi
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
