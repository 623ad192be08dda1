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
# Importing the same recording stores nothing more.
"$report" --store "$db" "$work/one.csv" || fail "import of a stored run ended with $?"
[[ $(q "SELECT count(*) FROM runs") == 1 ]] || fail "a run imported twice is stored twice"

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
[[ $(($(wc -l <"$work/summary.csv") - 1)) == 22 ]] || fail "summary: $(cat "$work/summary.csv")"
sed -n 2p "$work/summary.csv" | grep -q ',fail,' || fail "the worst not first"
grep -q "22 cards: 20 fail, 2 pass" "$work/page.html" || fail "the page's title"
"$report" --from "$db" --station "station 3" --summary "$work/one.csv.sum" -o "$work/p3.html" || fail "--station"
[[ $(($(wc -l <"$work/one.csv.sum") - 1)) == 1 ]] || fail "--station chose $(cat "$work/one.csv.sum")"
echo "PASS"
