#!/usr/bin/env bash
# The programs storing into a SQLite file: a run's record at its end, its readings where
# asked, a label with quotes, twenty stations storing at once without losing or mixing a
# record, a store that fails (one line, its own status, the recording kept) caught up by
# an import, an import twice storing once, and the page and summary drawn from the store.
set -uo pipefail
sim=$1
report=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v sqlite3 >/dev/null || {
  echo "SKIP: sqlite3 is not installed (apt-get install sqlite3)"
  [[ -z ${KESTRAWL_SKIP_LOG:-} ]] || echo "store_sqlite skipped: sqlite3 is not installed (apt-get install sqlite3)" >>"$KESTRAWL_SKIP_LOG"
  exit 77
}
db=$work/results.db
q() { sqlite3 "$db" "$1"; }

# A run with its readings: one record, its recording's digest, a row a cycle and order.
"$sim" --cycles 6 --record "$work/one.csv" --label "SN 'a' \"b\"" --results "sqlite:$db" \
  --results-readings --quiet || fail "a run that stores ended with $?"
[[ $(q "SELECT card_label FROM runs") == "SN 'a' \"b\"" ]] || fail "label: $(q 'SELECT card_label FROM runs')"
digest=$(sha256sum "$work/one.csv" | cut -d' ' -f1)
[[ $(q "SELECT recording_digest FROM runs") == "$digest" ]] || fail "the recording's digest"
[[ $(q "SELECT count(*) FROM readings") == 12 ]] || fail "readings: $(q 'SELECT count(*) FROM readings')"
[[ $(q "SELECT count(DISTINCT channel) FROM channel_stats") == 48 ]] || fail "channel statistics"
# The words stored are the recording's: channel 5 of cycle 3, in both orders.
for order in manual high-first; do
  recorded=$(awk -F, -v o=$order '$4 == 3 && $7 == o && $8 == 5 {print $11}' "$work/one.csv" | tr -d '\r')
  flag=$([[ $order == high-first ]] && echo 1 || echo 0)
  stored=$(q "SELECT '0x' || hex(substr(words, 11, 2)) FROM readings WHERE cycle = 3 AND high_first = $flag")
  [[ -n $recorded && $stored == "$recorded" ]] || fail "$order word: stored $stored, recorded $recorded"
done
# Importing the same recording stores nothing more.
"$report" --store "$db" "$work/one.csv" || fail "import of a stored run ended with $?"
[[ $(q "SELECT count(*) FROM runs") == 1 ]] || fail "a run imported twice is stored twice"

# A recording of two runs (--append) is two tests, each of its own cycles.
"$sim" --cycles 2 --record "$work/two.csv" --label SN-two --quiet || fail "the first run"
"$sim" --cycles 3 --record "$work/two.csv" --append --label SN-two --stuck-bit 7 --quiet || fail "the second run"
"$report" --store "$db" "$work/two.csv" || fail "the import of two runs ended with $?"
[[ $(q "SELECT group_concat(cycles || ' ' || answer_class, ', ') FROM (SELECT * FROM runs
        WHERE card_label = 'SN-two' ORDER BY started_utc)") == "2 no_fault_found, 3 fault" ]] ||
  fail "two runs: $(q "SELECT cycles, answer_class FROM runs WHERE card_label = 'SN-two'")"
# The windows in force and their file's digest: channel 3 outside its window is a finding.
printf 'channel,min_volts,max_volts,max_noise_counts\r\n3,1.0,2.0,\r\n7,-4,4,3\r\n' >"$work/bench.csv"
"$sim" --cycles 3 --label SN-win --expect "$work/bench.csv" --summary-only --quiet --results "$db"
[[ $(q "SELECT windows_digest FROM runs WHERE card_label = 'SN-win'") == $(sha256sum "$work/bench.csv" | cut -d' ' -f1) ]] ||
  fail "the windows' digest"
[[ $(q "SELECT l.channel || ' ' || l.window_low_volts || ' ' || l.window_high_volts || ' ' || l.noise_limit_counts
        FROM limits l JOIN runs USING (run_id) WHERE card_label = 'SN-win' AND window_low_volts IS NOT NULL") == \
   $'3 1.0 2.0 8\n7 -4.0 4.0 3' ]] || fail "the windows in force"
[[ $(q "SELECT group_concat(c.channel) FROM findings f JOIN finding_channels c USING (run_id, finding)
        JOIN runs USING (run_id) WHERE card_label = 'SN-win' AND f.kind = 'outside_window'") == 3 ]] ||
  fail "channel 3 outside its window"

# Twenty stations at once, each its own card with its own stuck line.
pids=()
for i in $(seq 0 19); do
  KESTRAWL_STATION="station $i" "$sim" --cycles 4 --label "ST-$i" --stuck-bit $((i % 16)) \
    --summary-only --quiet --results "$db" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || fail "a station ended with $?"; done
[[ $(q "SELECT count(*) FROM runs WHERE card_label LIKE 'ST-%'") == 20 ]] || fail "not every station stored"
mixed=$(q "SELECT r.card_label FROM runs r JOIN findings f ON f.run_id = r.run_id
           WHERE r.card_label LIKE 'ST-%' AND f.kind = 'stuck_line'
             AND ('ST-' || (f.line % 16) <> r.card_label AND ('ST-' || (f.line + 16)) <> r.card_label
                  OR r.station <> 'station ' || substr(r.card_label, 4))")
[[ -z $mixed ]] || fail "records mixed: $mixed"

# A store that cannot be made: one line, status 6, the recording and the verdict kept.
"$sim" --cycles 3 --record "$work/late.csv" --label SN-late --results "$work/no/such/dir.db" \
  --verdict-json "$work/late.json" 2>"$work/err"
status=$?
[[ $status == 6 ]] || fail "a failed store ended with $status"
grep -q "cannot store the results in" "$work/err" || fail "no line: $(cat "$work/err")"
[[ $(grep -c "cannot store" "$work/err") == 1 ]] || fail "more than one line"
[[ -s $work/late.csv && -s $work/late.json ]] || fail "the recording or the verdict lost"
"$report" --store "sqlite:$db" "$work/late.csv" || fail "the catching up ended with $?"
[[ $(q "SELECT count(*) FROM runs WHERE card_label = 'SN-late'") == 1 ]] || fail "not caught up"

# --check's status gives way to the failed store's.
"$sim" --cycles 2 --stuck-bit 3 --check --summary-only --quiet --results "$work/no/such/dir.db" 2>/dev/null
status=$?
[[ $status == 6 ]] || fail "a failed store with --check ended with $status"

# The command line's refusals, each in one line.
refuse() {
  local want=$1 words=$2
  shift 2
  "$@" >/dev/null 2>"$work/refused"
  local got=$?
  [[ $got == "$want" ]] || fail "$* ended with $got, not $want: $(cat "$work/refused")"
  grep -qF -- "$words" "$work/refused" || fail "$*: $(cat "$work/refused")"
  [[ $(wc -l <"$work/refused") == 1 ]] || fail "$*: more than one line"
}
refuse 2 "carries a password" "$sim" --cycles 1 --results "postgresql://tester:secret@host/db"
grep -q secret "$work/refused" && fail "a password shown"
refuse 2 "neither sqlite:PATH nor postgresql://" "$report" --from "mysql://host/db"
refuse 2 "--results-readings stores the recording's readings: give --record FILE" \
  "$sim" --cycles 1 --summary-only --results "$db" --results-readings
refuse 2 "--from draws stored tests: name no recording with it" "$report" --from "$db" "$work/one.csv"
refuse 2 "choose tests for --from" "$report" --label SN-late "$work/late.csv"
refuse 2 "'yesterday' is not a time of day" "$report" --from "$db" --since yesterday
refuse 1 "cannot read the results in" "$report" --from "$work/no/such/dir.db"

# The page and the summary from the store: a row a card, the worst first.
"$report" --from "$db" -o "$work/page.html" --summary "$work/summary.csv" || fail "--from ended with $?"
[[ $(($(wc -l <"$work/summary.csv") - 1)) == 24 ]] || fail "summary: $(cat "$work/summary.csv")"
sed -n 2p "$work/summary.csv" | grep -q ',fault,' || fail "the worst not first"
grep -q "24 cards: 21 fail, 0 pass, 3 no fault found" "$work/page.html" || fail "the page's title"
# A card tested again: its row is its last test, its section every test, the newest first.
"$sim" --cycles 3 --label ST-4 --summary-only --quiet --results "$db" || fail "a second test of ST-4"
"$report" --from "$db" --label ST-4 -o "$work/st4.html" --summary "$work/st4.csv" || fail "--label"
[[ $(sed -n 2p "$work/st4.csv") == ST-4,*,no-fault-found,* ]] || fail "the last test not the card's: $(cat "$work/st4.csv")"
grep -q "line 4 stuck at 1\|line 4" "$work/st4.html" || fail "the first test's finding not in the history"
[[ $(grep -o '<tr><td class="text">20[0-9-]*T' "$work/st4.html" | wc -l) == 2 ]] || fail "not two tests in the history"
"$report" --from "$db" --station "station 3" --summary "$work/one.csv.sum" -o "$work/p3.html" || fail "--station"
[[ $(($(wc -l <"$work/one.csv.sum") - 1)) == 1 ]] || fail "--station chose $(cat "$work/one.csv.sum")"
echo "PASS"
