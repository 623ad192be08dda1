#!/usr/bin/env bash
# The verdict of a table of simulated cards, each fault on every cycle and in some only
# (--fault-cycles): its first line, the status --check gives, and the JSON document, read
# by Python's json module (the system's Python) and by jq where it is installed.
set -uo pipefail
program=$1
work=$(mktemp -d)
# This shell's alone: a background child killed before it execs runs the EXIT trap too.
trap '[[ $BASHPID != "$$" ]] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
python=/usr/bin/python3
[[ -x $python ]] || python=python3
have_jq=0
command -v jq >/dev/null && have_jq=1

# card NAME STATUS FIRST-LINE JSON-CHECK -- OPTIONS: JSON-CHECK is a Python expression on
# the document `d` and its findings `f` (those not a consequence) that must hold. CYCLES
# scanned, 6 unless set.
card() {
  local name=$1 expected=$2 first=$3 check=$4 cycles=${CYCLES:-6}
  shift 5
  "$program" --cycles "$cycles" --summary-only --check --verdict-json "$work/$name.json" "$@" \
    </dev/null >"$work/$name.out" 2>"$work/$name.err"
  local status=$?
  [[ $status == "$expected" ]] || fail "$name ended with $status: $(cat "$work/$name.err")"
  [[ ! -s $work/$name.out ]] || fail "$name wrote to standard output"
  grep -qE "$first" <(head -1 "$work/$name.err") ||
    fail "$name: first line is not /$first/: $(head -1 "$work/$name.err")"
  "$python" - "$work/$name.json" "$expected" "$check" "$cycles" <<'PY' || fail "$name: JSON: $(cat "$work/$name.json")"
import json, sys
d = json.load(open(sys.argv[1]))
f = [g for g in d["findings"] if not g["consequence"] and not g["note"]]
n = int(sys.argv[4])
# A verdict alone has the times of day its readings would have had in rows: from the first
# cycle to the last, a second's pause between each two.
from datetime import datetime
at = lambda t: datetime.strptime(t, "%Y-%m-%dT%H:%M:%S.%fZ")
span = lambda d: (at(d["last_time_utc"]) - at(d["first_time_utc"])).total_seconds()
assert d["format"] == 2 and d["version"] and "host" in d, d
assert d["status"] == int(sys.argv[2]), d["status"]
assert d["cycles"] == n and d["readings"] == n * 96
for g in d["findings"]:
    assert 0 < g["cycles_held"] <= n and 1 <= g["first_cycle"] <= g["last_cycle"] <= n, g
    assert g["intermittent"] == (g["cycles_held"] < n), g
assert eval(sys.argv[3]), sys.argv[3]
PY
  if ((have_jq)); then
    [[ $(jq -r .status "$work/$name.json") == "$expected" ]] || fail "$name: jq reads another status"
  fi
}

intermittent='[(g["kind"], g["cycles_held"], g["first_cycle"], g["last_cycle"]) for g in f]'
card sound 0 'manual byte order, nothing else found \(6 cycles\)' \
  'd["answer"] == "no_fault_found" and d["byte_order"] == "manual" and f == [] and 4.9 <= span(d) < 120 and d["checked"] == {"values": False, "noise": False, "channel_selection": False, "ranges": False}' -- &
card other_order 4 'high-first byte order, nothing else found' \
  'd["answer"] == "setting" and d["byte_order"] == "high-first" and f == []' -- --byte-order swapped &
card tag 4 '1 other finding below' 'd["answer"] == "setting" and f[0]["kind"] == "channel_tag"' \
  -- --channel-tag &
card dead 3 '1 other finding below' \
  'd["answer"] == "fault" and [(g["kind"], g["channels"], g["intermittent"]) for g in f] == [("full_scale", [7], False)]' \
  -- --dead-channel 7 &
card dead_some 3 '1 other finding below' "$intermittent == [('full_scale', 2, 3, 4)] and f[0]['channels'] == [7]" \
  -- --dead-channel 7 --fault-cycles 3-4 &
card stuck 3 '1 other finding below' \
  '[(g["kind"], g["lines"], g["reads"], g["intermittent"]) for g in f] == [("stuck_line", [9], 1, False)]' \
  -- --stuck-bit 9 &
card stuck_some 3 '1 other finding below' "$intermittent == [('stuck_line', 3, 2, 4)] and f[0]['lines'] == [9]" \
  -- --stuck-bit 9 --fault-cycles 2-4 &
# Noise is judged once there are enough moves: over 20 cycles (the channels the noise
# clips at a rail, moving less, may fall short).
CYCLES=20 card noisy 3 '1 other finding below' \
  'f[0]["kind"] == "noisy" and len(f[0]["channels"]) >= 40 and min(c["noise_counts"] for c in f[0]["figures"]) > 8 and d["checked"]["noise"]' \
  -- --noise 400 &
# Over 6 cycles, the same card's noise is not judged: no fault found, and the document
# says the noise was not checked.
card noisy_few 0 'nothing else found' 'f == [] and not d["checked"]["noise"] and d["answer"] == "no_fault_found"' \
  -- --noise 400 &
# Noise in one cycle of six: not the median move, but jumps into and out of it (and the
# rails it reaches then).
card noisy_some 3 'other findings? below' \
  'any(g["kind"] == "jumps" for g in f) and all(g["kind"] in ("jumps", "full_scale", "zero") and g["intermittent"] and 3 <= g["first_cycle"] <= g["last_cycle"] <= 4 for g in f)' \
  -- --noise 400 --fault-cycles 3 &
card noisy_allowed 0 'nothing else found' 'd["noise_limit_counts"] == 60 and f == []' -- --noise 20 --max-noise 60 &
# A test bench's windows: channel 3 (-4.1 V) is outside 1 to 2 V, channel 0 (-4.7 V) within
# its own, and a noise limit of its own for channel 5 lets it be noisy.
printf 'channel,min_volts,max_volts,max_noise_counts\r\n0,-4.8,-4.6,\r\n3,1.0,2.0,\r\n' >"$work/bench.csv"
card outside 3 '1 other finding below' \
  '[(g["kind"], g["channels"], g["intermittent"]) for g in f] == [("outside_window", [3], False)] and f[0]["figures"][0]["window_volts"] == [1.0, 2.0] and f[0]["figures"][0]["readings_outside"] == 6 and -4.2 < f[0]["figures"][0]["lowest_volts"] < -4.0 and d["windows_file"].endswith("bench.csv") and d["windows_digest"].startswith("fnv1a64:")' \
  -- --expect "$work/bench.csv" &
printf 'channel,min_volts,max_volts,max_noise_counts\n5,-5,5,255\n' >"$work/quiet5.csv"
CYCLES=20 card noise_of_its_own 3 '1 other finding below' \
  'f[0]["kind"] == "noisy" and 5 not in f[0]["channels"] and len(f[0]["channels"]) >= 40' \
  -- --noise 400 --expect "$work/quiet5.csv" &
card no_card 3 '^no card at 300: every byte read FF' \
  'd["card_answers"] is False and d["base"] == "0x300" and f[0]["kind"] == "empty_bus"' -- --base 300 &
for job in $(jobs -p); do wait "$job" || exit 1; done
# Noise that hides the byte order in both tables is said to, with what would tell them apart.
tr -s '\n ' ' ' <"$work/noisy.err" |
  grep -q 'tells the orders apart only where one moves by 15 at most and the other by 64 or more' ||
  fail "the noisy card's noise line: $(cat "$work/noisy.err")"

# A stuck line and a dead input in the last 3 of 8 cycles, added to a recording of a sound
# card and replayed: the intermittent findings, status 3.
"$program" --cycles 5 --record "$work/later.csv" 2>/dev/null || fail "recording"
"$program" --cycles 3 --record "$work/later.csv" --append --dead-channel 7 --stuck-bit 9 \
  2>/dev/null || fail "appending"
"$program" --replay "$work/later.csv" --cycles 8 --summary-only --check 2>"$work/later.err"
status=$?
[[ $status == 3 ]] || fail "the replay ended with $status: $(cat "$work/later.err")"
# A verdict alone says when, by the replay's clock, as a recorded run does.
grep -qE '^channel 7: full scale \(FFD to FFF\) in 3 of 8 cycles \(cycles 6 to 8, [0-9:]{8} to( |$)' "$work/later.err" ||
  fail "no intermittent channel 7: $(cat "$work/later.err")"
grep -q '^stuck data line, intermittent: +1 bit 1 (line 9) reads 1 in every byte in 3 of' \
  "$work/later.err" || fail "no intermittent line 9: $(cat "$work/later.err")"

# A recording of two ranges replays each cycle on its own row's range, the replay's verdict
# and the page's one: the same ranges, the same answer.
"$program" --cycles 2 --range ac --record "$work/two_ranges.csv" 2>/dev/null || fail "two ranges"
"$program" --replay "$work/two_ranges.csv" --cycles 4 --verdict-json "$work/two_ranges.json" \
  2>/dev/null >"$work/two_ranges.out" || fail "the replay of two ranges"
[[ $(awk -F, 'NR > 1 {print $4 $5}' "$work/two_ranges.out" | sort -u | tr '\n' ' ') == "10 20 32 42 " ]] ||
  fail "the replay's cycles are not on the recording's ranges"
"$python" -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["ranges"] == [0, 2] and d["answer"] == "no_fault_found", d' \
  "$work/two_ranges.json" || fail "the replay's verdict of two ranges: $(cat "$work/two_ranges.json")"

# A recorded run's findings say when they held, in the times of the rows that hold them.
"$program" --cycles 5 --record "$work/timed.csv" --dead-channel 7 --fault-cycles 3-4 \
  --verdict-json "$work/timed.json" 2>"$work/timed.err"
status=$?
[[ $status == 0 ]] || fail "the timed run ended with $status: $(cat "$work/timed.err")"
tr -s '\n ' ' ' <"$work/timed.err" |
  grep -Eq 'channel 7: full scale \(FFD to FFF\) in 2 of 5 cycles \(cycles 3 to 4, [0-9:]{8} to [0-9:]{8} UTC\)' ||
  fail "no times in the timed run's verdict: $(cat "$work/timed.err")"
"$python" - "$work/timed.csv" "$work/timed.json" <<'PY' || fail "the timed run's times: $(cat "$work/timed.json")"
import csv, json, sys
rows = list(csv.DictReader(open(sys.argv[1], newline="")))
d = json.load(open(sys.argv[2]))
times = lambda cycle: [r["time_utc"] for r in rows if r["scan_cycle"] == str(cycle)]
g = d["findings"][0]
assert (d["first_time_utc"], d["last_time_utc"]) == (rows[0]["time_utc"], rows[-1]["time_utc"]), d
assert g["first_time_utc"] in times(3) and g["last_time_utc"] in times(4), g
PY

# The document on the standard output where no readings go, and --quiet leaves standard
# error empty; where the readings go there, it is refused.
"$program" --cycles 2 --summary-only --quiet --verdict-json - >"$work/doc.json" 2>"$work/quiet.err" ||
  fail "--verdict-json - ended with $?"
[[ ! -s $work/quiet.err ]] || fail "--quiet wrote: $(cat "$work/quiet.err")"
"$python" -c 'import json,sys; json.load(open(sys.argv[1]))' "$work/doc.json" || fail "not JSON on stdout"
"$program" --cycles 2 --verdict-json - >/dev/null 2>"$work/mixed.err"
status=$?
[[ $status == 2 && $(wc -l <"$work/mixed.err") == 1 ]] || fail "mixed stdout: $status $(cat "$work/mixed.err")"
# A document that cannot be written is one line, status 1.
"$program" --cycles 2 --summary-only --verdict-json "$work/no/such.json" 2>"$work/nodir.err"
status=$?
[[ $status == 1 ]] && grep -q "cannot write the verdict '$work/no/such.json'" "$work/nodir.err" ||
  fail "unwritable document: $status $(cat "$work/nodir.err")"
# The simulator's fault cycles and the noise limit refuse what they cannot take.
for bad in "--fault-cycles 5-2" "--fault-cycles 0-3" "--fault-cycles x" "--max-noise 256"; do
  # shellcheck disable=SC2086
  "$program" --cycles 2 $bad >/dev/null 2>"$work/bad.err"
  status=$?
  [[ $status == 2 && $(wc -l <"$work/bad.err") == 1 ]] || fail "$bad: $status $(cat "$work/bad.err")"
done
# A file of windows that is not one: one line naming the line and the fault, status 2,
# before anything is scanned; one that cannot be read, status 1.
bad_expect() {
  local name=$1 text=$2 says=$3
  printf "$text" >"$work/$name.csv"
  "$program" --cycles 2 --expect "$work/$name.csv" >"$work/$name.stdout" 2>"$work/$name.err"
  local status=$?
  [[ $status == 2 && $(wc -l <"$work/$name.err") == 1 && ! -s $work/$name.stdout ]] ||
    fail "--expect $name: status $status, $(cat "$work/$name.err")"
  grep -qF "$says" "$work/$name.err" || fail "--expect $name says: $(cat "$work/$name.err")"
}
bad_expect header 'channel,low,high\n0,1,2\n' "line 1: the header is 'channel,low,high'"
# A long header is quoted whole, and the words after it too; what the file holds, escaped.
bad_expect long_header 'channel,min_volts,max_volts,notes_on_the_bench_and_who_set_it_up\n0,1,2\n' \
  "line 1: the header is 'channel,min_volts,max_volts,notes_on_the_bench_and_who_set_it_up', not 'channel,min_volts,max_volts' (or 'channel,min_volts,max_volts,max_noise_counts', either with ',range'); give a header"
bad_expect tab_header 'channel\tmin_volts,max_volts\n0,1,2\n' "line 1: the header is 'channel\\tmin_volts,max_volts', not"
bad_expect min_above_max 'channel,min_volts,max_volts\n0,1,2\n4,2.5,1\n' 'line 3: the window of channel 4 ends (1) below where it begins (2.5)'
bad_expect twice 'channel,min_volts,max_volts\n7,1,2\n8,1,2\n7,0,1\n' 'line 4: channel 7 again, already given on line 2'
bad_expect range_key 'channel,min_volts,max_volts,range\n7,1,2,j\n' "line 2: range 'j' is not a range key (a to i)"
bad_expect range_twice 'channel,min_volts,max_volts,range\n7,1,2,c\n7,0,1,c\n' 'line 3: channel 7 again on range c, already given on line 2'
# One file holds the windows of every range: channel 40 (3.3 V) within 3.2 to 3.4 V on the
# first range and at the top of the second (2.5 V and beyond), each judged on its own.
printf 'channel,min_volts,max_volts,range\n40,3.2,3.4,a\n40,2.4,2.5,c\n' >"$work/ranges.csv"
"$program" --cycles 2 --range ac --summary-only --check --expect "$work/ranges.csv" \
  --verdict-json "$work/ranges.json" 2>"$work/ranges.err"
status=$?
[[ $status == 0 ]] || fail "the windows of two ranges ended with $status: $(cat "$work/ranges.err")"
"$python" -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["ranges"] == [0, 2] and d["findings"] == [], d' \
  "$work/ranges.json" || fail "the windows of two ranges: $(cat "$work/ranges.json")"
printf 'channel,min_volts,max_volts,range\n40,3.2,3.4,a\n40,1.0,1.5,c\n' >"$work/ranges_bad.csv"
"$program" --cycles 2 --range ac --summary-only --check --expect "$work/ranges_bad.csv" 2>"$work/ranges_bad.err"
[[ $? == 3 ]] && grep -q '^channel 40: outside its window of 1.000 to 1.500 V in 2 of 4 cycles' "$work/ranges_bad.err" ||
  fail "a window of the second range: $(cat "$work/ranges_bad.err")"
bad_expect out_of_range 'channel,min_volts,max_volts\n48,1,2\n' "line 2: channel '48' is not a channel number (0 to 47)"
bad_expect not_volts 'channel,min_volts,max_volts\n1,one,2\n' "line 2: min_volts 'one' is not a number of volts"
bad_expect fields 'channel,min_volts,max_volts\n1,1\n' 'line 2: 2 fields, not 3'
bad_expect one_field 'channel,min_volts,max_volts\n1\n' 'line 2: 1 field, not 3'
bad_expect seven_fields 'channel,min_volts,max_volts\n1,1,2,3,4,5,6\n' 'line 2: 7 fields, not 3'
bad_expect noise 'channel,min_volts,max_volts,max_noise_counts\n1,1,2,300\n' "line 2: max_noise_counts '300' is not a count (0 to 255)"
bad_expect empty '' 'the file is empty'
bad_expect header_only 'channel,min_volts,max_volts\n' 'no window after the header'
"$program" --cycles 2 --expect "$work/none.csv" >/dev/null 2>"$work/none.err"
status=$?
[[ $status == 1 && $(wc -l <"$work/none.err") == 1 ]] || fail "--expect of no file: $status $(cat "$work/none.err")"
grep -qF "cannot read the windows '$work/none.csv': No such file or directory; check the name" \
  "$work/none.err" || fail "--expect of no file says: $(cat "$work/none.err")"
exit 0
