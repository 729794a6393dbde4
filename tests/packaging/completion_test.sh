#!/usr/bin/env bash
# ordane's bash completion: commands, a command's options, values of options, and table and index file names
# (any case) where the command line takes them. Usage: completion_test.sh SOURCE_DIR
set -uo pipefail
source "$1/packaging/ordane.bash-completion"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && mkdir sub && touch People.DBF other.dbf names.ndx TAGS.CDX notes.txt data.csv
failed=0
# complete LINE EXPECTED: the words offered for the last word of LINE, sorted, against EXPECTED.
check() {
  local line=$1 expected=$2
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _ordane
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
  if [ "$got" != "$expected" ]; then
    echo "FAIL: '$line' offers '$got', expected '$expected'"
    failed=1
  fi
}
check "ordane du" "dump "
check "ordane dump --f" "--filter --format "
check "ordane dump --format " "csv jsonl sql "
check "ordane dump " "People.DBF other.dbf sub "
check "ordane dump People.DBF --index " "TAGS.CDX names.ndx sub "
check "ordane import x.dbf --from " "data.csv sub "
check "ordane create --version 0x8" "0x83 0x8B "
check "ordane index t.dbf --codepage 8" "850 "
exit $failed
