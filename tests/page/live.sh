#!/usr/bin/env bash
# A recording still being written, drawn and replayed: its whole cycles so far, whatever
# the cycle under way has left at its end (a row cut short, a cycle not yet whole); the
# same file held by no run is refused as cut short, as before; a fault further back than
# the cycle under way is a fault, held or not. Then a report made over and over beside a
# scan recording to the file, each one a page.
#
# Usage: live.sh KESTRAWL-DIAG-SIM KESTRAWL-DIAG-REPORT
set -uo pipefail
sim=$1 report=$2
work=$(mktemp -d)
# This shell's alone: a background child killed before it execs runs the EXIT trap too.
trap '[[ $BASHPID != "$$" ]] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v flock >/dev/null || { echo "SKIP: flock is missing (util-linux)"; exit 77; }

"$sim" --cycles 3 --record "$work/full.csv" >/dev/null 2>&1 || fail "the simulator failed"
lines=$(wc -l <"$work/full.csv")
[[ $lines == 289 ]] || fail "3 cycles are $lines lines, not 289"
# The bytes of the first N lines of the recording.
bytes_of() { head -n "$1" "$work/full.csv" | wc -c; }

# name, the bytes the file keeps, then what a report of it gives held and not held: the
# status, and the cycles on its page or the words of its refusal.
cases=(
  "torn_row $(($(bytes_of 150) + 20)) 0:1 2:inside a row"
  "half_cycle $(bytes_of 150) 0:1 2:lines 98 to 150, the last"
  "whole $(bytes_of 193) 0:2 0:2"
  "torn_third $(($(bytes_of 250) + 7)) 0:2 2:inside a row"
)
for c in "${cases[@]}"; do
  read -r name keep held free <<<"$c"
  file=$work/$name.csv
  head -c "$keep" "$work/full.csv" >"$file"
  for how in held free; do
    want=${!how}
    status=${want%%:*} what=${want#*:}
    if [[ $how == held ]]; then
      # Locked as a run locks the file it records to, for as long as the case lasts.
      exec {lock}<"$file"
      flock -x "$lock" || fail "$name: cannot lock the file"
    fi
    "$report" "$file" -o "$work/$name.$how.html" 2>"$work/$name.$how.err"
    got=$?
    "$sim" --replay "$file" --cycles 3 >/dev/null 2>"$work/$name.$how.replay"
    replayed=$?
    if [[ $how == held ]]; then
      exec {lock}<&-
    fi
    [[ $got == "$status" ]] ||
      fail "$name $how: the report ended $got, not $status: $(cat "$work/$name.$how.err")"
    [[ $replayed == "$status" ]] ||
      fail "$name $how: the replay ended $replayed, not $status: $(cat "$work/$name.$how.replay")"
    if [[ $status == 0 ]]; then
      cycles="($what cycle"
      grep -qF "$cycles" "$work/$name.$how.html" ||
        fail "$name $how: the page does not count $what cycles"
      [[ ! -s $work/$name.$how.err ]] || fail "$name $how: the report said $(cat "$work/$name.$how.err")"
    else
      grep -qF "$what" "$work/$name.$how.err" ||
        fail "$name $how: the refusal does not say '$what': $(cat "$work/$name.$how.err")"
      grep -qF "$what" "$work/$name.$how.replay" ||
        fail "$name $how: the replay's refusal does not say '$what': $(cat "$work/$name.$how.replay")"
    fi
  done
done

# A fault in a whole cycle, held: a fault still, however the end of the file is.
sed '50s/,manual,[0-9]*,/,manual,99,/' "$work/full.csv" >"$work/fault.csv"
exec {lock}<"$work/fault.csv"
flock -x "$lock" || fail "cannot lock the faulty file"
"$report" "$work/fault.csv" -o "$work/fault.html" 2>"$work/fault.err"
got=$?
exec {lock}<&-
[[ $got == 2 ]] || fail "a fault in a whole cycle of a held file ended $got, not 2"
grep -qF "line 50" "$work/fault.err" || fail "the fault is not named: $(cat "$work/fault.err")"
[[ ! -e $work/fault.html ]] || fail "a page was left of a faulty recording"

# Beside a scan recording to the file: every report made while it runs is a page of its
# cycles so far.
"$sim" --cycles 6 --record "$work/live.csv" >/dev/null 2>"$work/live.said" &
scan=$!
# The file takes its name with its first whole cycle.
for _ in $(seq 600); do
  [[ -e $work/live.csv ]] && break
  kill -0 "$scan" 2>/dev/null || break
  sleep 0.05
done
[[ -e $work/live.csv ]] || fail "the scan made no recording: $(cat "$work/live.said")"
reports=0
while kill -0 "$scan" 2>/dev/null; do
  "$report" "$work/live.csv" -o "$work/live.html" 2>"$work/live.err" ||
    { kill -0 "$scan" 2>/dev/null && fail "a report during the scan failed: $(cat "$work/live.err")"; }
  reports=$((reports + 1))
  sleep 0.1
done
wait "$scan" || fail "the scan failed: $(cat "$work/live.said")"
((reports > 0)) || fail "no report was made during the scan"
"$report" "$work/live.csv" -o "$work/live.html" 2>"$work/live.err" ||
  fail "the finished recording was refused: $(cat "$work/live.err")"
grep -qF "(6 cycles" "$work/live.html" || fail "the finished recording's page does not count 6 cycles"
echo "ok: $reports reports during the scan"
