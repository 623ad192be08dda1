#!/usr/bin/env bash
# The verdict of a table of simulated cards, each fault on every cycle and in some only
# (--fault-cycles): its first line, the status --check gives, and the JSON document, read
# by Python's json module (the system's Python) and by jq where it is installed.
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
python=/usr/bin/python3
[[ -x $python ]] || python=python3
have_jq=0
command -v jq >/dev/null && have_jq=1

# card NAME STATUS FIRST-LINE JSON-CHECK -- OPTIONS: JSON-CHECK is a Python expression on
# the document `d` and its findings `f` (those not a consequence) that must hold.
card() {
  local name=$1 expected=$2 first=$3 check=$4
  shift 5
  "$program" --cycles 6 --summary-only --check --verdict-json "$work/$name.json" "$@" \
    </dev/null >"$work/$name.out" 2>"$work/$name.err"
  local status=$?
  [[ $status == "$expected" ]] || fail "$name ended with $status: $(cat "$work/$name.err")"
  [[ ! -s $work/$name.out ]] || fail "$name wrote to standard output"
  grep -qE "$first" <(head -1 "$work/$name.err") ||
    fail "$name: first line is not /$first/: $(head -1 "$work/$name.err")"
  "$python" - "$work/$name.json" "$expected" "$check" <<'PY' || fail "$name: JSON: $(cat "$work/$name.json")"
import json, sys
d = json.load(open(sys.argv[1]))
f = [g for g in d["findings"] if not g["consequence"]]
assert d["status"] == int(sys.argv[2]), d["status"]
assert d["cycles"] == 6 and d["readings"] == 6 * 96
for g in d["findings"]:
    assert 0 < g["cycles_held"] <= 6 and 1 <= g["first_cycle"] <= g["last_cycle"] <= 6, g
    assert g["intermittent"] == (g["cycles_held"] < 6), g
assert eval(sys.argv[3]), sys.argv[3]
PY
  if ((have_jq)); then
    [[ $(jq -r .status "$work/$name.json") == "$expected" ]] || fail "$name: jq reads another status"
  fi
}

intermittent='[(g["kind"], g["cycles_held"], g["first_cycle"], g["last_cycle"]) for g in f]'
card sound 0 'manual byte order, nothing else found \(6 cycles\)' \
  'd["answer"] == "sound" and d["byte_order"] == "manual" and f == []' -- &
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
card noisy 3 '1 other finding below' \
  'f[0]["kind"] == "noisy" and f[0]["channels"] == list(range(48)) and min(c["noise_counts"] for c in f[0]["figures"]) > 8' \
  -- --noise 400 &
# Noise in one cycle of six: not the median move, but jumps into and out of it (and the
# rails it reaches then).
card noisy_some 3 'other findings? below' \
  'any(g["kind"] == "jumps" for g in f) and all(g["kind"] in ("jumps", "full_scale", "zero") and g["intermittent"] and 3 <= g["first_cycle"] <= g["last_cycle"] <= 4 for g in f)' \
  -- --noise 400 --fault-cycles 3 &
card noisy_allowed 0 'nothing else found' 'd["noise_limit_counts"] == 60 and f == []' -- --noise 20 --max-noise 60 &
card no_card 3 '^no card at 300: every byte read FF' \
  'd["card_answers"] is False and d["base"] == "0x300" and f[0]["kind"] == "empty_bus"' -- --base 300 &
wait

# A stuck line and a dead input in the last 3 of 8 cycles, added to a recording of a sound
# card and replayed: the intermittent findings, status 3.
"$program" --cycles 5 --record "$work/later.csv" 2>/dev/null || fail "recording"
"$program" --cycles 3 --record "$work/later.csv" --append --dead-channel 7 --stuck-bit 9 \
  2>/dev/null || fail "appending"
"$program" --replay "$work/later.csv" --cycles 8 --summary-only --check 2>"$work/later.err"
status=$?
[[ $status == 3 ]] || fail "the replay ended with $status: $(cat "$work/later.err")"
grep -q '^channel 7: full scale (FFD to FFF) in 3 of 8 cycles (cycles 6 to 8)' "$work/later.err" ||
  fail "no intermittent channel 7: $(cat "$work/later.err")"
grep -q '^stuck data line, intermittent: +1 bit 1 (line 9) reads 1 in every byte in 3 of' \
  "$work/later.err" || fail "no intermittent line 9: $(cat "$work/later.err")"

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
[[ $status == 1 ]] && grep -q "cannot write the verdict to" "$work/nodir.err" ||
  fail "unwritable document: $status $(cat "$work/nodir.err")"
# The simulator's fault cycles and the noise limit refuse what they cannot take.
for bad in "--fault-cycles 5-2" "--fault-cycles 0-3" "--fault-cycles x" "--max-noise 256"; do
  # shellcheck disable=SC2086
  "$program" --cycles 2 $bad >/dev/null 2>"$work/bad.err"
  status=$?
  [[ $status == 2 && $(wc -l <"$work/bad.err") == 1 ]] || fail "$bad: $status $(cat "$work/bad.err")"
done
exit 0
