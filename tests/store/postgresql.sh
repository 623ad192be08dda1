#!/usr/bin/env bash
# The programs storing into a PostgreSQL server that this test starts in a temporary
# folder (initdb and pg_ctl; as root, the server runs as nobody): the store's own tests on
# it, twenty stations storing at once, and the server stopped in the middle of a store:
# nothing of the run half-stored, the run says so in its status, a later import catches up.
set -uo pipefail
sim=$1
report=$2
store_test=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() {
  echo "SKIP: $1"
  [[ -z ${KESTRAWL_SKIP_LOG:-} ]] || echo "store_postgresql skipped: $1" >>"$KESTRAWL_SKIP_LOG"
  exit 77
}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[[ -n $bin && -x $bin/initdb && -x $bin/pg_ctl ]] ||
  skip "initdb and pg_ctl are not installed (apt-get install postgresql)"
command -v psql >/dev/null || skip "psql is not installed (apt-get install postgresql-client)"
as=()
if [[ $(id -u) == 0 ]]; then
  id nobody >/dev/null 2>&1 && command -v runuser >/dev/null ||
    skip "as root the server must run as an unprivileged user, and there is no nobody or runuser"
  as=(runuser -u nobody --)
fi
work=$(mktemp -d)
chmod 755 "$work"
server() { (cd "$work" && "${as[@]}" "$bin/pg_ctl" -D "$work/data" -w -s -l "$work/logs/server.log" "$@"); }
trap 'server stop -m immediate >/dev/null 2>&1; rm -rf "$work"' EXIT
mkdir "$work/data" "$work/socket" "$work/logs"
[[ ${#as[@]} == 0 ]] || chown nobody "$work/data" "$work/socket" "$work/logs"
(cd "$work" && "${as[@]}" "$bin/initdb" -D "$work/data" -A trust -U kestrawl >"$work/initdb.log" 2>&1) ||
  fail "initdb: $(tail -3 "$work/initdb.log")"
start() {
  server start -o "-c listen_addresses='' -c unix_socket_directories='$work/socket' -c max_connections=60" ||
    fail "the server did not start: $(tail -5 "$work/logs/server.log")"
}
start
url="postgresql://kestrawl@/postgres?host=$work/socket"
q() { psql -X -q -t -A -d "$url" -c "$1"; }

# The store's own tests: a record back whole, once, its quotes and controls as they were.
KESTRAWL_TEST_POSTGRESQL=$url "$store_test" --gtest_filter='*/postgresql' >"$work/gtest.log" 2>&1 &&
  grep -q '\[  PASSED  \] 2 tests' "$work/gtest.log" ||
  fail "the store's tests on the server: $(tail -20 "$work/gtest.log")"

# Twenty stations at once, the first of them making the schema as the others wait.
q "DROP TABLE IF EXISTS readings, channel_stats, finding_figures, finding_channels, findings, limits, runs, kestrawl_schema"
pids=()
for i in $(seq 0 19); do
  KESTRAWL_STATION="station $i" "$sim" --cycles 4 --label "ST-$i" --stuck-bit $((i % 16)) \
    --summary-only --quiet --results "$url" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || fail "a station ended with $?"; done
[[ $(q "SELECT count(*) FROM runs") == 20 ]] || fail "stored: $(q 'SELECT count(*) FROM runs')"
mixed=$(q "SELECT r.card_label FROM runs r JOIN findings f ON f.run_id = r.run_id
           WHERE f.kind = 'stuck_line' AND r.card_label NOT IN ('ST-' || f.line, 'ST-' || (f.line + 16))
              OR r.station <> 'station ' || substr(r.card_label, 4)")
[[ -z $mixed ]] || fail "records mixed: $mixed"

# The server stopped while a station stores: its run waits on a lock this session holds
# on findings, so that the run's row is written and the rest not yet.
psql -X -q -d "$url" -c "BEGIN; LOCK TABLE findings IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(60);" \
  >/dev/null 2>&1 &
locker=$!
sleep 0.5
"$sim" --cycles 3 --record "$work/cut.csv" --label SN-cut --stuck-bit 2 --quiet --results "$url" 2>"$work/err" &
station=$!
for _ in $(seq 100); do
  [[ $(q "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'") == 1 ]] && break
  sleep 0.1
done
[[ $(q "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'") == 1 ]] ||
  fail "the station never waited on the lock"
server stop -m fast || fail "the server did not stop"
wait "$station"
status=$?
wait "$locker"
[[ $status == 6 ]] || fail "a store cut short ended with $status: $(cat "$work/err")"
[[ $(grep -c "cannot store the results in" "$work/err") == 1 ]] || fail "not one line: $(cat "$work/err")"
[[ -s $work/cut.csv ]] || fail "the recording lost"
start
[[ $(q "SELECT count(*) FROM runs WHERE card_label = 'SN-cut'") == 0 ]] || fail "the run half-stored"
[[ $(q "SELECT count(*) FROM runs") == 20 ]] || fail "the runs before it changed"
"$report" --store "$url" "$work/cut.csv" || fail "the catching up ended with $?"
"$report" --store "$url" "$work/cut.csv" || fail "the second import ended with $?"
[[ $(q "SELECT count(*) FROM runs WHERE card_label = 'SN-cut'") == 1 ]] || fail "not caught up once"
[[ $(q "SELECT count(*) FROM findings f JOIN runs r USING (run_id) WHERE r.card_label = 'SN-cut'") -gt 0 ]] ||
  fail "the caught-up run has no findings"
"$report" --from "$url" --answer fault --summary "$work/sum.csv" -o "$work/page.html" || fail "--from ended with $?"
# Each card by its last test, of those answered a fault: line 15 stuck at 1 reads as its
# inputs would have it, which is no fault found.
faults=$(q "SELECT count(DISTINCT card_label) FROM runs WHERE answer_class = 'fault'")
[[ $faults == 20 && $(($(wc -l <"$work/sum.csv") - 1)) == "$faults" ]] ||
  fail "summary of $faults cards: $(cat "$work/sum.csv")"
echo "PASS"
