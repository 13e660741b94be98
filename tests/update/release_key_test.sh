#!/bin/bash
# The release key is checked when the build is configured: keys made by the real minisign and
# altered ones through the check itself, and one key of the right length and alphabet but the
# wrong content through a real configuration of the tree, which must stop at once.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
minisign -G -W -p key.pub -s key.sec >/dev/null
printf 'data\n' >file
minisign -S -s key.sec -m file -x file.minisig >/dev/null

comment=$(sed -n 1p key.pub)
key_line=$(sed -n 2p key.pub)
# A key file with this key line.
with_key_line() { printf '%s\n%s\n' "$comment" "$1" | base64 -w0; }
other_algorithm=$({ printf 'ED'; base64 -d <<<"$key_line" | tail -c +3; } | base64 -w0)
same_length_text=$(head -c 113 /dev/zero | tr '\0' 'A' | base64 -w0)

failures=0
# expect <name> <key> <"ok" or a part of the error>
expect() {
  local output status=0
  output=$(cmake -DKEY="$2" -P "$source_dir/tests/update/release_key_check.cmake" 2>&1) || status=$?
  output=$(tr -s ' \n' ' ' <<<"$output")
  if [[ $3 == ok && $status -eq 0 ]] || [[ $3 != ok && $status -ne 0 && $output == *"$3"* ]]; then
    echo "ok: $1"
  else
    echo "FAILED: $1: expected $3, got status $status: $output"
    failures=$((failures + 1))
  fi
}

expect "minisign's public key" "$(base64 -w0 key.pub)" ok
expect "CRLF line ends" "$(sed 's/$/\r/' key.pub | base64 -w0)" ok
# minisign prints the key id in the comment without leading zeros: 148 characters, not 152.
short_comment=$(printf 'untrusted comment: minisign public key %s\n%s\n' 9C2E65D7A8B1F0 "$key_line" |
  base64 -w0)
expect "a key of 148 characters" "$short_comment" ok
expect "not base64" "$(base64 -w0 key.pub | sed 's/^./!/')" "it is not base64 text"
# The texts whole, as configuration prints them: a reason written over several lines of the
# check reads as one sentence.
not_a_key_file='it does not decode to a minisign public-key file (an "untrusted comment:" line and a key line); give the base64 text of a minisign public-key file (base64 -w0 release.pub)'
not_a_key_line='its key line is not the base64 text of 42 bytes (the algorithm "Ed", an 8-byte key id, a 32-byte Ed25519 key); a secret key or a signature is not a public key'
expect "base64 of other text" "$same_length_text" "$not_a_key_file"
expect "the bare key line" "$key_line" "$not_a_key_file"
expect "a signature" "$(base64 -w0 file.minisig)" "$not_a_key_file"
expect "the secret key" "$(base64 -w0 key.sec)" "$not_a_key_line"
expect "a short key" "$(with_key_line "${key_line:0:52}")" "$not_a_key_line"
expect "another algorithm" "$(with_key_line "$other_algorithm")" "its algorithm bytes are 0x4544"

# The whole configuration stops before it looks for a single library.
status=0
output=$(cmake -S "$source_dir" -B "$work/build" -DCONSOLE_RELEASE_PUBLIC_KEY="$same_length_text" 2>&1) ||
  status=$?
if [[ ${#same_length_text} -eq 152 && $status -ne 0 &&
      $output == *"CONSOLE_RELEASE_PUBLIC_KEY is not a minisign Ed25519 public key"* ]]; then
  echo "ok: configure stops"
else
  echo "FAILED: configure with a malformed key: status $status: $output"
  failures=$((failures + 1))
fi
exit $((failures > 0))
