#!/usr/bin/env bash
# Recording while the screen runs: the screen is the same with --record as without, the
# file holds whole cycles after ESC and after SIGTERM, the verdict comes once the terminal
# is given back (after SIGTERM too), and a file that fills up ends the program with the
# terminal given back; so does a replay that reaches a fault in its recording, the cycles
# replayed until then kept.
set -euo pipefail
program=$1
. "$(dirname "$0")/lib.sh"

work=$(mktemp -d)
trap '[[ $BASHPID != "$$" ]] || { e2e_cleanup; rm -rf "$work"; }' EXIT

# Starts a steady card's scan, past the dialogue.
start() {
  e2e_type "clear; $program --noise 0 $*; echo \"status=\$?\"" Enter
  e2e_wait_for 'Please enter the Base Address' 10
  e2e_type Enter
  e2e_wait_for 'Press any key to start' 5
  e2e_type Space
}

# Starts the scan and waits for its second cycle's last row.
start_scan() {
  start "$@"
  e2e_wait_for '^47 .* 47 [0-9A-F ]+$' 15
  sleep 1.2
}

# Rows of whole cycles only: the header, then 96 rows a cycle, each a whole row.
whole_cycles() {
  local file=$1 lines
  lines=$(wc -l <"$file")
  [[ $(head -1 "$file") == time_utc,run_id,seconds,* ]] || fail "$file: no header"
  ((lines > 1 && (lines - 1) % 96 == 0)) || fail "$file: $lines lines, not whole cycles"
  [[ $(tail -c 2 "$file" | od -An -c | tr -d ' ') == '\r\n' ]] || fail "$file: half a row at the end"
  grep -vc '^[0-9-]*T[0-9:.]*Z,[0-9]*T[0-9]*Z-[0-9]*-[0-9a-f]\{6\},[0-9.]*,[0-9]*,0,±5V,\(high-first\|manual\),[0-9]*,0x[0-9A-F]\{2\},0x[0-9A-F]\{2\},0x[0-9A-F]\{4\},0x[0-9A-F]\{4\},[0-9]*,0x200,-\?[0-9]\.[0-9]\{5\},[01],.$' \
    <(tail -n +2 "$file") >/dev/null && fail "$file: a row that is not a reading"
  return 0
}

e2e_start
start_scan
plain=$(screen)
e2e_type Escape
e2e_wait_for 'status=0' 5

start_scan --record "$work/esc.csv"
[[ $(screen) == "$plain" ]] || fail "the screen differs with --record"
e2e_type Escape
e2e_wait_for 'status=0' 5
whole_cycles "$work/esc.csv"
screen | grep -q '^byte order: manual' || fail "no verdict after ESC"

start_scan --record "$work/term.csv"
pid=$(pgrep -n -f -- "--record $work/term.csv")
kill -TERM "$pid"
e2e_wait_for 'status=143' 5
whole_cycles "$work/term.csv"
screen | grep -q '^byte order: manual' || fail "no verdict after SIGTERM"

# A disk that fills up: the terminal comes back, one line says what the file holds.
start --record /dev/full
e2e_wait_for 'status=1' 10
tmx capture-pane -p -J -t "$E2E_SESSION" | grep -q "writing '/dev/full' failed: No space left on device; it holds no whole cycle" ||
  fail "no line about the full disk"
# A replay reaches a fault in its recording's third cycle: the terminal comes back, then one
# line names the line and the fault; the two cycles replayed stay in the recording made
# meanwhile and in the verdict.
"$program" --noise 0 --cycles 4 --record "$work/source.csv" 2>/dev/null
sed '200s/,manual,/,middle,/; 200s/,high-first,/,middle,/' "$work/source.csv" >"$work/bad.csv"
e2e_type "clear; $program --replay $work/bad.csv --record $work/replayed.csv; echo \"status=\$?\"" Enter
e2e_wait_for 'Please enter the Base Address' 10
e2e_type Enter
e2e_wait_for 'Press any key to start' 5
e2e_type Space
e2e_wait_for 'status=2' 15
shown=$(tmx capture-pane -p -J -t "$E2E_SESSION")
grep -q "bad.csv' is not a recording: line 200: field 7 (byte_order) \"middle\"" <<<"$shown" ||
  fail "no line about the fault: $shown"
grep -q '^card at 200: .*(2 cycles)' <<<"$shown" || fail "the verdict is not of the two cycles: $shown"
grep -q 'Base Address' <<<"$shown" && fail "the screen was not given back: $shown"
whole_cycles "$work/replayed.csv"
[[ $(wc -l <"$work/replayed.csv") == 193 ]] || fail "the recording made holds $(wc -l <"$work/replayed.csv") lines, not 2 cycles"
echo "ok"
