#!/usr/bin/env bash
# The simulator without a terminal: --cycles writes whole cycles of CSV to a pipe and the
# verdict to standard error; every simulated fault gives its finding and --check its
# status; a replayed recording gives back its own rows; a signal ends it on a whole cycle;
# files that may not be written or read are refused in one line.
set -uo pipefail
program=$1
work=$(mktemp -d)
# This shell's alone: a background child killed before it execs runs the EXIT trap too.
trap '[[ $BASHPID != "$$" ]] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A reader of the pipe: the header, then 96 rows a cycle, cycles 1 to 3, seventeen fields each
# (the last, the card's label, empty).
"$program" --cycles 3 </dev/null 2>"$work/verdict" | awk -F, '
  NR == 1 { if ($0 != "time_utc,run_id,seconds,scan_cycle,range_code,range_name,byte_order,channel,byte_0,byte_1,word,reading_hex,reading,base,volts,clipped,card_label\r") bad = "header"; next }
  NF != 17 || $17 != "\r" { bad = "fields on line " NR }
  { rows[$4]++ }
  END { if (bad) { print bad; exit 1 }
        if (rows[1] != 96 || rows[2] != 96 || rows[3] != 96 || NR != 289) { print "rows"; exit 1 } }
' || fail "the pipe did not get three whole cycles"
head -1 "$work/verdict" | grep -qx 'card at 200: manual byte order, nothing else found (3 cycles)' &&
  grep -qx 'byte order: manual (+0 is the low byte: the right table)' "$work/verdict" ||
  fail "verdict: $(cat "$work/verdict")"

# A reader that stops early (head) ends it as a signal ends it: by SIGPIPE, with its status
# and the verdict, and no failure said; where SIGPIPE is ignored, the failed write is one
# line and status 1.
"$program" --cycles 3 </dev/null 2>"$work/pipe.err" | head -2 >/dev/null
status=${PIPESTATUS[0]}
[[ $status == 141 ]] || fail "a closed pipe ended it with $status: $(cat "$work/pipe.err")"
! grep -q 'failed' "$work/pipe.err" || fail "a closed pipe was reported: $(cat "$work/pipe.err")"
(
  trap '' PIPE
  "$program" --cycles 3 </dev/null 2>"$work/pipe.err" | head -2 >/dev/null
  status=${PIPESTATUS[0]}
  [[ $status == 1 ]] || fail "with SIGPIPE ignored a closed pipe ended it with $status"
  grep -q "writing 'standard output' failed: Broken pipe" "$work/pipe.err" ||
    fail "with SIGPIPE ignored the failed write was not said: $(cat "$work/pipe.err")"
) || exit 1

# Standard input closed, or a terminal's, is never read.
"$program" --cycles 1 --summary-only <&- 2>/dev/null || fail "closed standard input stopped it"

# The test bench: each fault of the simulated card and its finding; --check says 3 for a
# fault, 4 for a setting (the other byte order, a channel tag), 0 for the default card and
# a steady one.
check() {
  local expected=$1 finding=$2
  shift 2
  "$program" --cycles 2 --summary-only --check "$@" </dev/null 2>"$work/out.$*" >"$work/stdout.$*"
  local status=$?
  [[ $status == "$expected" ]] || fail "$* ended with $status: $(cat "$work/out.$*")"
  [[ ! -s $work/stdout.$* ]] || fail "$*: --summary-only wrote readings"
  grep -q -- "$finding" "$work/out.$*" || fail "$*: no '$finding' in: $(cat "$work/out.$*")"
}
check 0 'nothing else found' &
check 0 'no reading moved from one cycle to the next (a steady card)' --noise 0 &
check 4 '^byte order: high-first' --byte-order swapped &
check 3 '^stuck data line: +0 bit 3 (line 3) reads 1' --stuck-bit 3 &
check 3 '^stuck data line: +1 bit 6 (line 14) reads 1' --stuck-bit 14 &
check 3 '^full scale (FFD to FFF) on every cycle: channel 12 ' --dead-channel 12 &
check 4 '^channel tag: the low four bits of every manual word' --channel-tag &
check 3 '^no card at 300: every byte read FF (an empty bus)$' --base 300 &
for job in $(jobs -p); do wait "$job" || exit 1; done

# A recording replayed gives back its own rows, apart from the time, run and seconds.
"$program" --cycles 2 --range c --byte-order swapped --record "$work/card.csv" 2>/dev/null ||
  fail "recording failed"
"$program" --replay "$work/card.csv" --cycles 2 2>/dev/null | cut -d, -f4- >"$work/back" ||
  fail "replay failed"
cut -d, -f4- "$work/card.csv" | cmp -s - "$work/back" || fail "the replay's rows differ"
# Past its end a replay starts again from the first recorded bytes of each channel.
"$program" --replay "$work/card.csv" --cycles 4 2>/dev/null | tail -n +2 | cut -d, -f5- >"$work/twice"
(tail -n +2 "$work/card.csv"; tail -n +2 "$work/card.csv") | cut -d, -f5- | cmp -s - "$work/twice" ||
  fail "the replay did not start again after its end"

# SIGTERM: the status of the signal, the file at a whole cycle, the verdict.
"$program" --cycles 100 --record "$work/term.csv" 2>"$work/term.err" &
pid=$!
sleep 2.5
kill -TERM "$pid"
wait "$pid"
status=$?
[[ $status == 143 ]] || fail "SIGTERM ended it with $status"
lines=$(wc -l <"$work/term.csv")
((lines > 1 && (lines - 1) % 96 == 0)) || fail "after SIGTERM the file has $lines lines"
grep -q '^byte order: manual' "$work/term.err" || fail "no verdict after SIGTERM"

# Refusals: one line each, nothing on standard output, the status of the kind of fault.
refuse() {
  local expected=$1 says=$2
  shift 2
  local err out status
  out=$("$program" "$@" 2>"$work/err" </dev/null)
  status=$?
  err=$(cat "$work/err")
  [[ $status == "$expected" ]] || fail "'$*' ended with $status: $err"
  [[ -z $out && $(wc -l <"$work/err") == 1 && $err == *"$says"* ]] || fail "'$*' said '$err'"
}
printf 'seconds,cycle\r\n' >"$work/short.csv"
head -50 "$work/card.csv" >"$work/cut.csv"
sed '7s/,manual,/,middle,/; 7s/,high-first,/,middle,/' "$work/card.csv" >"$work/badfield.csv"
refuse 2 "cannot record to '$work/card.csv': the file exists; give --append" \
  --cycles 1 --record "$work/card.csv"
refuse 2 "it is not a recording" --cycles 1 --record "$work/short.csv" --append
refuse 1 "cannot record to '$work/no/such.csv': No such file or directory" \
  --cycles 1 --record "$work/no/such.csv"
refuse 1 "writing '/dev/full' failed: No space left on device; it holds no whole cycle" \
  --cycles 1 --record /dev/full
refuse 2 "'$work/short.csv' is not a recording: line 1: wrong header" --replay "$work/short.csv"
refuse 2 "line 7: field 7 (byte_order) \"middle\"" --replay "$work/badfield.csv"
refuse 2 "line 2: cycle 1 (lines 2 to 50, the last) has no reading of channel 1 in the manual table" \
  --replay "$work/cut.csv"
refuse 1 "cannot read the recording '$work/none.csv'" --replay "$work/none.csv"
# A fault past the first cycle is met when the replay reaches it: the cycles before it are
# replayed, written and in the verdict, then one line names it, status 2.
"$program" --cycles 3 --record "$work/three.csv" 2>/dev/null || fail "three cycles not recorded"
sed '200s/,manual,/,middle,/; 200s/,high-first,/,middle,/' "$work/three.csv" >"$work/late.csv"
status=0
"$program" --replay "$work/late.csv" --cycles 3 >"$work/late.out" 2>"$work/late.err" || status=$?
[[ $status == 2 ]] || fail "a replay that met a fault ended with $status"
[[ $(wc -l <"$work/late.out") == 193 ]] || fail "a replay that met a fault wrote $(wc -l <"$work/late.out") lines"
grep -q "^kestrawl-diag-sim: '$work/late.csv' is not a recording: line 200: field 7 (byte_order) \"middle\"" \
  "$work/late.err" || fail "it said: $(cat "$work/late.err")"
grep -q '^card at 200: .*(2 cycles)' "$work/late.err" || fail "no verdict of the 2 cycles: $(cat "$work/late.err")"
# A screen run without a terminal ends before its first cycle, and leaves no empty file.
refuse 1 "needs an interactive terminal" --record "$work/never.csv"
[[ ! -e $work/never.csv ]] || fail "a run that read nothing left its file"

# --append adds whole cycles to a recording.
"$program" --cycles 1 --record "$work/card.csv" --append 2>/dev/null || fail "--append refused"
[[ $(wc -l <"$work/card.csv") == 289 ]] || fail "--append did not add one cycle"
echo "ok"
