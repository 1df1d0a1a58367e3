#!/usr/bin/env bash
# Usage: help_matches_man.sh PROGRAM MANPAGE
# Every option that PROGRAM --help lists (a line that starts, after its indent, with -x or
# --word) is an option of its man page (the tag line after a .TP), and every option of the man
# page is in --help. Prints the options found in one and not the other, and fails then.
set -euo pipefail
program="$1"
page="$2"

help_options=$("$program" --help | grep -oE '^ {2,}-{1,2}[A-Za-z][-A-Za-z0-9]*' | tr -d ' ' | sort -u)
man_options=$(awk '/^\.TP/ { if ((getline line) > 0) print line }' "$page" |
  grep -E '^\.(B|BI|BR|IB|RB) ' | sed 's/\\-/-/g' |
  grep -oE '(^|[ "])-{1,2}[A-Za-z][-A-Za-z0-9]*' | tr -d ' "' | sort -u)

if [ -z "$help_options" ]; then
  echo "$program --help lists no options" >&2
  exit 1
fi
only_help=$(comm -23 <(echo "$help_options") <(echo "$man_options"))
only_man=$(comm -13 <(echo "$help_options") <(echo "$man_options"))
status=0
if [ -n "$only_help" ]; then
  echo "in $program --help but not in $(basename "$page"):" $only_help >&2
  status=1
fi
if [ -n "$only_man" ]; then
  echo "in $(basename "$page") but not in $program --help:" $only_man >&2
  status=1
fi
exit $status
