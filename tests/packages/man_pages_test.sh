#!/usr/bin/env bash
# The man pages say what the programs do: each page's OPTIONS list exactly the options that the
# program's --help shows (long and short), its COMMANDS exactly the commands that --help lists
# under "Commands:", its header carries the program's version (as --version prints it), a KEYS
# section where --help refers to one, and man renders it without a warning (what lintian
# checks too).
#
#   man_pages_test.sh VERSION PROGRAM PAGE [PROGRAM PAGE]...
set -uo pipefail
version=$1
shift
source "$(dirname "$0")/checks.sh"

# Options as --help lists them: the names at the start of the lines that begin with one or two
# spaces and a dash, up to the gap before their description ("  -h, --help   Show …").
help_options() {
  "$1" --help | grep -E '^ {1,2}-' | sed 's/^ *//; s/  .*//' |
    grep -oE -- '(^|[ ,])--?[a-zA-Z][a-zA-Z0-9-]*' | sed 's/^[ ,]//' | sort -u
}
# Options the page documents: the tags of the tagged paragraphs of its OPTIONS section.
page_options() {
  awk '/^\.SH /{ in_options = ($2 == "OPTIONS") } in_options && tag { print } { tag = /^\.TP/ }' "$1" |
    sed 's/\\-/-/g' | grep -oE -- '(^|[ ,"])--?[a-zA-Z][a-zA-Z0-9-]*' | sed 's/^[ ,"]//' | sort -u
}
# Commands as --help lists them: the first word of the lines of its "Commands:" block that
# begin with two spaces and a letter.
help_commands() {
  "$1" --help | awk '/^[A-Za-z].*:$/ { in_commands = ($0 == "Commands:"); next }
    in_commands && /^  [a-z]/ { print $1 }' | sort -u
}
# Commands the page documents: the first word of the tags of its COMMANDS section.
page_commands() {
  awk '/^\.SH /{ in_commands = ($2 == "COMMANDS") } in_commands && tag { print $2 } { tag = /^\.TP/ }' "$1" |
    tr -d '"' | sort -u
}
man_warnings() {
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$warnings" >&2; return 1; }
}

while (($# >= 2)); do
  program=$1 page=$2
  shift 2
  name=$(basename "$page")
  check "$name lists the options of $(basename "$program") --help" \
    same "$(help_options "$program" | xargs)" "$(page_options "$page" | xargs)"
  check "$name lists the commands of $(basename "$program") --help" \
    same "$(help_commands "$program" | xargs)" "$(page_commands "$page" | xargs)"
  check "$name names version $version" grep -qE "^\.TH .* \"[a-z-]+ $version\"" "$page"
  # A --help that sends the reader to the page's KEYS finds them there.
  if "$program" --help | grep -q 'KEYS'; then
    check "$name has the KEYS section that --help names" grep -q '^\.SH KEYS' "$page"
  fi
  check "$(basename "$program") --version names version $version" \
    same "$(basename "$program") $version" "$("$program" --version)"
  check "$name renders without warnings" man_warnings "$page"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
