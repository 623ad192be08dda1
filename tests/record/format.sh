#!/usr/bin/env bash
# The recording's format against what is known of the simulated card: its volts and
# clipping on three ranges of its ramp (-4.7 V on channel 0 to +4.7 V on channel 47, 0.2 V
# apart), the run identifier across --append, and a recording in the older format replayed
# and refused to --append.
set -uo pipefail
program=$1
older=$2  # a recording of two cycles made by the older format's writer
work=$(mktemp -d)
# This shell's alone: a background child killed before it execs runs the EXIT trap too.
trap '[[ $BASHPID != "$$" ]] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Every row's volts are its reading's on its range; in the manual table, the plausible one
# on this card, they lie within a step below the input (the converter rounds down), and
# clipped says 1 exactly where the reading is 000 or FFF.
for range in a b c; do
  "$program" --cycles 1 --noise 0 --range "$range" 2>/dev/null >"$work/$range.csv" ||
    fail "range $range: the run failed"
  awk -F, -v RS='\r\n' -v range="$range" '
    BEGIN { low["a"] = -5; high["a"] = 5; low["b"] = 0; high["b"] = 10; low["c"] = -2.5; high["c"] = 2.5 }
    NR == 1 { next }
    {
      lo = low[range]; step = (high[range] - lo) / 4096
      volts = lo + $13 * step
      if ($15 - volts > 0.000005 || volts - $15 > 0.000005) { print "line " NR ": volts " $15 ", reading " $13 " is " volts; bad = 1 }
      if ($16 != ($13 == 0 || $13 == 4095 ? 1 : 0)) { print "line " NR ": clipped " $16 " for reading " $13; bad = 1 }
      if ($7 != "manual") next
      input = -4.7 + 0.2 * $8
      clips = input < lo + step || input >= high[range] - step  # reads 000 or FFF
      if (clips != $16) { print "line " NR ": channel " $8 " at " input " V, clipped " $16; bad = 1 }
      if (!clips && (input - $15 < -0.000005 || input - $15 > step + 0.000005)) { print "line " NR ": channel " $8 " at " input " V reads " $15 " V"; bad = 1 }
      if ($16 == 1) clipped++
    }
    END {
      # Range b clips channels 0-23 (below 0 V); range c channels 0-11 and 36-47 (at or
      # beyond 2.5 V).
      want = range == "a" ? 0 : 24
      if (clipped != want) { print "range " range ": " clipped " manual channels clipped, not " want; bad = 1 }
      exit bad
    }' "$work/$range.csv" || fail "range $range: volts or clipping wrong"
done

# One run identifier in every row of a run, another for a run added with --append, whose
# cycles count from 1 again, after the first run's time of day.
"$program" --cycles 2 --record "$work/two.csv" 2>/dev/null || fail "recording failed"
"$program" --cycles 1 --record "$work/two.csv" --append 2>/dev/null || fail "--append failed"
awk -F, -v RS='\r\n' '
  NR == 1 { next }
  { runs[$2]++; if (!($2 in first)) { first[$2] = NR; order[++n] = $2 } }
  NR == 194 && ($4 != 1 || $1 < last) { print "the added run at line 194: cycle " $4 ", time " $1 " after " last; bad = 1 }
  { last = $1 }
  END {
    if (n != 2 || runs[order[1]] != 192 || runs[order[2]] != 96 || first[order[2]] != 194) {
      print n " runs: " order[1] " " runs[order[1]] " rows, " order[2] " " runs[order[2]] " rows"; bad = 1
    }
    exit bad
  }' "$work/two.csv" || fail "the run identifier across --append"
"$program" --replay "$work/two.csv" --cycles 1 --summary-only 2>/dev/null ||
  fail "a recording with an added run does not replay"

# A recording in the older format replays: the same bytes in the same rows, read back in
# the format written now, and the same verdict.
"$program" --replay "$older" --cycles 2 2>"$work/older.verdict" >"$work/again.csv" ||
  fail "the older recording was refused: $(cat "$work/older.verdict")"
tail -n +2 "$older" | cut -d, -f2- >"$work/older.rows"
tail -n +2 "$work/again.csv" | cut -d, -f4-14 | sed 's/0x//g; s/$/\r/' >"$work/again.rows"
cmp -s "$work/older.rows" "$work/again.rows" ||
  fail "the older recording's rows came back otherwise: $(diff "$work/older.rows" "$work/again.rows" | head -4)"
[[ $(head -1 "$work/older.verdict") == "card at 200: high-first byte order, 2 other findings below (2 cycles)" ]] ||
  fail "the older recording's verdict: $(cat "$work/older.verdict")"

# Rows are added in the format written now only: the older format is refused in one line,
# the file untouched.
cp "$older" "$work/older.csv"
"$program" --cycles 1 --record "$work/older.csv" --append 2>"$work/err" >/dev/null
status=$?
[[ $status == 2 && $(wc -l <"$work/err") == 1 ]] || fail "--append to the older format: $status, $(cat "$work/err")"
grep -q "in the older format, without time, run or volts; record to a new file" "$work/err" ||
  fail "--append to the older format said: $(cat "$work/err")"
cmp -s "$older" "$work/older.csv" || fail "--append changed the older recording"
echo ok
