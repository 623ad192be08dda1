#!/usr/bin/env bash
# Every program's --help fits an 80-column terminal (no line wraps), and --help or --version
# that cannot be written (a full disk) is a failure: one line on stderr, status 1.
#   help.sh PROGRAM...
set -uo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }

for program in "$@"; do
  name=$(basename "$program")
  out=$("$program" --help) || fail "$name --help did not end with 0"
  long=$(LC_ALL=C.UTF-8 awk 'length($0) > 80 { print length($0) ": " $0 }' <<<"$out")
  [[ -z $long ]] || fail "$name --help has lines over 80 columns:
$long"
  if [[ -w /dev/full ]]; then
    for option in --help --version; do
      err=$("$program" $option 2>&1 >/dev/full)
      status=$?
      [[ $status == 1 && $(wc -l <<<"$err") == 1 && $err == *"No space left on device"* ]] ||
        fail "$name $option to a full disk: status $status, said '$err'"
    done
  fi
done
echo "ok"
