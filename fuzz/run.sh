#!/usr/bin/env bash
# Runs one fuzz target for a short while from a corpus of real recordings made by the
# simulator (for the recording's reader) or of the keys' byte sequences (for the key
# decoder); any crash, leak or broken check fails the test and leaves its input.
#   run.sh NAME FUZZER SIMULATOR SECONDS [WHY-MISSING]
set -uo pipefail
name=$1 fuzzer=$2 program=$3 seconds=$4 missing=${5:-}
if [[ -n $missing || ! -x $fuzzer ]]; then
  why=${missing:-"$fuzzer was not built"}
  echo "SKIP: $why"
  [[ -z ${KESTRAWL_SKIP_LOG:-} ]] || echo "fuzz_$name skipped: $why" >>"$KESTRAWL_SKIP_LOG"
  exit 77
fi
work=$(mktemp -d)
# This shell's alone: a background child killed before it execs runs the EXIT trap too.
trap '[[ $BASHPID != "$$" ]] || rm -rf "$work"' EXIT
mkdir "$work/corpus"
case $name in
csv)
  "$program" --cycles 2 --record "$work/corpus/plain.csv" 2>/dev/null
  "$program" --cycles 1 --byte-order swapped --range c --record "$work/corpus/swapped.csv" 2>/dev/null
  "$program" --cycles 1 --channel-tag --stuck-bit 3 --base 300 --record "$work/corpus/faults.csv" 2>/dev/null
  head -n 50 "$work/corpus/plain.csv" >"$work/corpus/cut.csv"
  sed 's/\r$//' "$work/corpus/swapped.csv" >"$work/corpus/lf.csv"
  cp "$(dirname "$0")/../tests/record/older.csv" "$work/corpus/older.csv"
  ;;
keys)
  printf '\x01\x1b\x01[\x01A\x01' >"$work/corpus/arrow"
  printf '\x01\xc3\x01\xa9\x01a\x90' >"$work/corpus/utf8"
  printf '\x00\x1b\xff\x1b\x01O\x01P\x01' >"$work/corpus/f1"
  printf '\x01\x1b\x01[\x011\x01;\x015\x01~\x01' >"$work/corpus/params"
  ;;
esac
cd "$work" || exit 1
"$fuzzer" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 corpus 2>"$work/log"
status=$?
tail -n 20 "$work/log"
if ((status != 0)); then
  for crash in "$work"/crash-* "$work"/leak-* "$work"/timeout-*; do
    [[ -e $crash ]] && echo "input: $(od -An -c "$crash" | head -c 2000)"
  done
  exit 1
fi
echo "ok ($name, $seconds s)"
