#!/usr/bin/env bash
# Every program's --help fits an 80-column terminal: no line wraps.
#   help_width.sh PROGRAM...
set -uo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }

for program in "$@"; do
  out=$("$program" --help) || fail "$program --help did not end with 0"
  long=$(LC_ALL=C.UTF-8 awk 'length($0) > 80 { print length($0) ": " $0 }' <<<"$out")
  [[ -z $long ]] || fail "$(basename "$program") --help has lines over 80 columns:
$long"
done
echo "ok"
