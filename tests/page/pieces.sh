#!/usr/bin/env bash
# The page of a recording read in pieces on every core is the page of it read in one piece
# on one core, byte for byte: a recording of two runs, the second appended, and a batch of
# it and another card. The pieces' own seams (every cut, a run's start, a fault) are the
# reader's test's (tests/record/read_through_test.cpp).
#
# Usage: pieces.sh KESTRAWL-BENCH-RECORDING KESTRAWL-DIAG-REPORT
set -uo pipefail
make=$1 report=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
if ! command -v taskset >/dev/null; then
  echo "SKIP: taskset is not installed (apt-get install util-linux)"
  [[ -n ${KESTRAWL_SKIP_LOG:-} ]] &&
    echo "$(basename "$0") skipped: taskset is not installed (apt-get install util-linux)" >>"$KESTRAWL_SKIP_LOG"
  exit 77
fi

"$make" 40 "$work/day.csv" 1 >/dev/null || fail "the first run could not be made"
"$make" 25 "$work/later.csv" 4 >/dev/null || fail "the second run could not be made"
# Another run of the same card: its own identifier.
tail -n +2 "$work/later.csv" | sed "s/Z-1-/Z-2-/" >>"$work/day.csv"
"$make" 30 "$work/other.csv" 2 >/dev/null || fail "the other card could not be made"

cores=$(nproc)
taskset -c 0 "$report" "$work/day.csv" -o "$work/one.html" || fail "the page on one core"
"$report" "$work/day.csv" -o "$work/pieces.html" || fail "the page on $cores cores"
cmp -s "$work/one.html" "$work/pieces.html" || fail "the page in pieces is not the page in one"
taskset -c 0 "$report" "$work/day.csv" "$work/other.csv" -o "$work/one-batch.html" ||
  fail "the batch on one core"
"$report" "$work/day.csv" "$work/other.csv" -o "$work/pieces-batch.html" ||
  fail "the batch on $cores cores"
cmp -s "$work/one-batch.html" "$work/pieces-batch.html" ||
  fail "the batch in pieces is not the batch in one"
echo "ok (the same pages on 1 and $cores cores)"
