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

# More files or bytes than a console takes.
mkdir -p "$work/many"
printf 'abc' >"$work/many/index.html"
(cd "$work/many" && touch f{1..4096}.js)
check "refuses more than 4,096 files" 1 "4097 files of 3 bytes; the console refuses" \
  "$tool" pack "$work/many"
mkdir -p "$work/large"
printf 'abc' >"$work/large/index.html"
head -c $((48 * 1048576 - 2)) /dev/zero >"$work/large/game.js"
check "refuses more than 48 MiB" 1 "2 files of 50331649 bytes; the console refuses" \
  "$tool" pack "$work/large"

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
printf '%*s' 513 '' | tr ' ' '[' >"$work/deep.json"
printf '%*s' 513 '' | tr ' ' ']' >>"$work/deep.json"
check "nested past the bound" 1 "deep.json is not JSON (arrays and objects nested more than 512 deep)" \
  "$tool" verify "$work/deep.json"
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

# Symbolic links are followed: a linked file and a linked directory are packed under the
# link's path; a link to nothing is refused by name; a loop is an error, not a hang.
mkdir -p "$work/linked/assets" "$work/elsewhere/art"
printf 'abc' >"$work/linked/index.html"
printf 'x' >"$work/elsewhere/app.js"
printf 'y' >"$work/elsewhere/art/key.png"
ln -s "$work/elsewhere/app.js" "$work/linked/assets/app.js"
ln -s "$work/elsewhere/art" "$work/linked/game"
check "packs linked files and directories" 0 "packed 3 files" "$tool" pack "$work/linked" -o "$work/linked.json"
check "under the links' paths" 0 "game/key.png 1" "$tool" verify "$work/linked.json"
ln -s "$work/nowhere.js" "$work/linked/assets/gone.js"
check "refuses a link to nothing" 1 "assets/gone.js: a symbolic link to nothing" "$tool" pack "$work/linked"
rm "$work/linked/assets/gone.js"
ln -s .. "$work/linked/assets/loop"
check "a link loop is an error" 1 "Too many levels of symbolic links" "$tool" pack "$work/linked"
rm "$work/linked/assets/loop"

# A failed write leaves neither the bundle nor a partial file; file system errors are a text
# and status 1, never an abort.
check "write fails: file too large" 1 "Cannot write $work/big.json: File too large" \
  bash -c 'trap "" XFSZ; ulimit -f 1; exec "$@"' - "$tool" pack "$work/page" -o "$work/big.json"
mkdir "$work/taken.json"
check "rename fails: a directory in the way" 1 "Cannot replace $work/taken.json" \
  "$tool" pack "$work/page" -o "$work/taken.json"
check "output directory missing" 1 "Cannot write $work/none/" \
  "$tool" pack "$work/page" -o "$work/none/out.json"
if [ -e "$work/big.json" ]; then
  echo "FAIL a failed write left $work/big.json"
  failures=$((failures + 1))
fi
for left in "$work"/.*.tmp; do
  if [ -e "$left" ]; then
    echo "FAIL a failed write left its temporary $left"
    failures=$((failures + 1))
  fi
done
mkfifo "$work/page/game/pipe.png"
check "refuses a named pipe" 1 "game/pipe.png: not a regular file" "$tool" pack "$work/page"
rm "$work/page/game/pipe.png"

if [ -e "$work/bad.json" ]; then
  echo "FAIL a refused pack wrote its output"
  failures=$((failures + 1))
fi
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
