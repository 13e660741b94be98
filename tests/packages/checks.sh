# shellcheck shell=bash
# Named checks for the packaging tests: check NAME COMMAND... counts COMMAND's success or
# prints "FAIL: NAME"; same and contains say what differs. The script ends with
#   echo "$passed passed, $failed failed"; [ "$failed" -eq 0 ]
passed=0 failed=0
check() {  # NAME COMMAND...: one named check, passed when COMMAND succeeds
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $name" >&2
  fi
}
same() {  # EXPECTED ACTUAL
  [ "$1" = "$2" ] && return
  echo "  expected: $1" >&2
  echo "  actual:   $2" >&2
  return 1
}
contains() {  # TEXT PART
  [[ "$1" == *"$2"* ]] && return
  echo "  \"$2\" is missing from: $1" >&2
  return 1
}
