#!/usr/bin/env bash
# A batch of cards on one page, from the outside: five simulated cards (sound; swapped; a
# stuck data line; a dead channel; two dead channels) at five bases, a recording of the
# older format, one that is not a recording and one that is not there. The table ranks them
# the worst first and links each to its section, the sections follow in the table's order,
# the two bad files are named with their reasons and the page is still made (status 1);
# the summary is read back as a spreadsheet or database would read it, with sqlite3's
# .import and pandas. A summary that would replace the page or a recording is refused.
#
# Usage: batch.sh KESTRAWL-DIAG-SIM KESTRAWL-DIAG-REPORT
set -uo pipefail
sim=$1 report=$2
work=$(mktemp -d)
# This shell's alone: a background child killed before it execs runs the EXIT trap too.
trap '[[ $BASHPID != "$$" ]] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# A reader that is not installed is noted, the rest checked, and the test then skipped.
missing=()

# shellcheck source=five_cards.sh
source "$(dirname "$0")/five_cards.sh"
five_cards
cp "$(dirname "$0")/../record/older.csv" "$work/older.csv"
echo "not a recording" >"$work/bad.csv"

cd "$work" || fail "no work directory"
# Given in this order: 1 sound, 2 swapped, 3 stuck, 4 dead, 5 dead2, 6 older, 7 bad, 8 gone.
"$report" sound.csv swapped.csv stuck.csv dead.csv dead2.csv older.csv bad.csv gone.csv \
  -o batch.html --summary summary.csv 2>err
status=$?
[[ $status == 1 ]] || fail "a batch with bad files ended with $status, not 1"
[[ $(wc -l <err) == 2 ]] || fail "the bad files said: $(cat err)"
grep -q "^kestrawl-diag-report: 'bad.csv' is not a recording: line 1: wrong header" err ||
  fail "bad.csv's reason: $(cat err)"
grep -q "^kestrawl-diag-report: cannot read the recording 'gone.csv': No such file" err ||
  fail "gone.csv's reason: $(cat err)"

# The table: the unread first, then the faults (the older recording's two findings before
# one; the stuck line, on every channel, before two dead channels, before one), then the
# other byte order, then the sound card.
order=$(grep -Eo '<tr class="(pass|no-fault-found|setting|undecided|fault|unread)"><td>[0-9]*</td>' batch.html |
  sed 's/.*"\([a-z-]*\)"><td>\([0-9]*\)<.*/\2 \1/' | tr '\n' ' ')
[[ $order == "7 unread 8 unread 6 fault 3 fault 5 fault 4 fault 2 setting 1 no-fault-found " ]] ||
  fail "the table's order is $order"
grep -q '<h1>8 cards: 5 fail, 0 pass, 1 no fault found, 2 not read</h1>' batch.html || fail "the batch's head"
grep -q '<title>8 cards: 5 fail, 0 pass, 1 no fault found, 2 not read</title>' batch.html || fail "the title"
grep -q '<td class="text">FFF on 7, 30</td><td>3E0</td><td>1</td><td>3</td><td class="text">card at 3E0: manual byte order, 1 other finding below (3 cycles)</td>' \
  batch.html || fail "dead2's row"
grep -q '<td class="text">high-first byte order</td><td>300</td>' batch.html || fail "swapped's row"
grep -q '<td class="text">bad.csv</td><td class="text status">unread</td><td class="text" colspan="5">&#39;bad.csv&#39; is not a recording: line 1: wrong header' \
  batch.html || fail "bad.csv's row does not give its reason"
# Every link leads to a section, and the sections stand in the table's order.
links=$(grep -o '<a href="#card-[0-9]*">' batch.html | sed 's/.*#card-\([0-9]*\).*/\1/' | tr '\n' ' ')
sections=$(grep -o '<section class="card" id="card-[0-9]*">' batch.html | sed 's/.*card-\([0-9]*\)".*/\1/' | tr '\n' ' ')
[[ $links == "6 3 5 4 2 1 " && $sections == "$links" ]] ||
  fail "links $links, sections $sections"
[[ $(grep -o '<figure class="chart' batch.html | wc -l) == $((6 * 48)) ]] ||
  fail "not 48 charts a card read"
grep -q 'id="card-5-ch30"' batch.html || fail "a chart's id does not name its card"
[[ $(grep -c '<!DOCTYPE html>' batch.html) == 1 && $(tail -1 batch.html) == '</html>' ]] ||
  fail "the batch is not one page"

# One card's section is its page as drawn alone: the same head, verdict, charts and figures.
"$report" dead.csv -o dead.html || fail "dead.csv alone"
strip() { sed -n '/<header>/,/<\/section>$/p' "$1" | sed 's/ id="card-[0-9]*-ch/ id="ch/; s/ id="card-[0-9]*"//'; }
diff <(strip dead.html) <(sed -n '/<section class="card" id="card-4">/,/^<\/section>$/p' batch.html |
  sed -n '/<header>/,/<\/section>$/p' | sed 's/ id="card-4-ch/ id="ch/') >/dev/null ||
  fail "dead.csv's section is not its page"

# The summary: RFC 4180, one row a card in the table's order, as a database and a
# spreadsheet's reader take it.
head -1 summary.csv | grep -q $'^card_label,file_name,base,first_time_utc,last_time_utc,cycles,byte_order,status,findings,worst_noise_counts,noise_limit_counts\r$' ||
  fail "the summary's header: $(head -1 summary.csv)"
[[ $(grep -c $'\r$' summary.csv) == 9 ]] || fail "not nine CRLF lines"
older_why='FFF on 36-47; 000 on 0-11; high-first byte order'
if command -v sqlite3 >/dev/null; then
  got=$(sqlite3 :memory: '.import --csv summary.csv cards' \
    "SELECT file_name || '|' || base || '|' || status || '|' || findings || '|' || cycles || '|' || byte_order FROM cards WHERE status <> 'unread' ORDER BY rowid")
  [[ $got == "older.csv|200|fault|$older_why|2|high-first"$'\nstuck.csv|280|fault|line 9 stuck at 1|3|manual\ndead2.csv|3E0|fault|FFF on 7, 30|3|manual\ndead.csv|340|fault|FFF on 7|3|manual\nswapped.csv|300|setting|high-first byte order|3|high-first\nsound.csv|200|no-fault-found||3|manual' ]] ||
    fail "sqlite3 read: $got"
  [[ $(sqlite3 :memory: '.import --csv summary.csv cards' "SELECT count(*) FROM cards WHERE status = 'unread' AND findings LIKE '%wrong header; a recording begins with time_utc,run_id,%'") == 1 ]] ||
    fail "sqlite3 does not read bad.csv's reason whole"
else
  missing+=("sqlite3 is not installed (apt-get install sqlite3)")
fi
pandas=/usr/bin/python3
if "$pandas" -c 'import pandas' 2>/dev/null; then
  "$pandas" - <<'PY' || fail "pandas read the summary otherwise"
import pandas
t = pandas.read_csv("summary.csv", dtype={"base": str})
assert list(t.columns) == ["card_label", "file_name", "base", "first_time_utc", "last_time_utc",
                           "cycles", "byte_order", "status", "findings", "worst_noise_counts",
                           "noise_limit_counts"], t.columns
assert len(t) == 8, len(t)
row = t[t.file_name == "dead2.csv"].iloc[0]
assert row.findings == "FFF on 7, 30" and row.base == "3E0" and row.cycles == 3, row
first = pandas.to_datetime(t[t.file_name == "sound.csv"].first_time_utc.iloc[0])
assert first.year >= 2026, first
assert pandas.isna(t[t.file_name == "older.csv"].first_time_utc.iloc[0])  # no time of day
assert t.status.tolist() == ["unread"] * 2 + ["fault"] * 4 + ["setting", "no-fault-found"], t.status
assert 0 < row.worst_noise_counts < 5 and row.noise_limit_counts == 8, row
PY
else
  missing+=("pandas is not installed for $pandas (apt-get install python3-pandas)")
fi

# One recording and --summary: its page as ever, and a summary of one row.
"$report" dead.csv -o one.html --summary one.csv || fail "one card with --summary"
cmp -s one.html dead.html || fail "--summary changed the page of one card"
[[ $(wc -l <one.csv) == 2 ]] && grep -q '^,dead.csv,340,' one.csv || fail "one card's summary: $(cat one.csv)"
# A batch of sound cards ends with 0.
"$report" sound.csv older.csv -o two.html || fail "a batch of sound cards did not end with 0"

# Refusals, one line each, status 2, nothing written.
refuse() {
  local says=$1
  shift
  rm -f refused.html
  "$report" "$@" 2>err
  local status=$?
  [[ $status == 2 && $(wc -l <err) == 1 && $(cat err) == *"$says"* ]] ||
    fail "'$*' ended with $status: $(cat err)"
  [[ ! -e refused.html ]] || fail "'$*' wrote the page"
}
refuse "the summary 'refused.html' would replace the page; name another file for one of them" \
  sound.csv dead.csv -o refused.html --summary refused.html
cp -p dead.csv dead.before
refuse "the summary 'dead.csv' would replace the recording it is drawn from" \
  sound.csv dead.csv -o refused.html --summary dead.csv
cmp -s dead.before dead.csv || fail "dead.csv was touched"
refuse "--summary needs a file name for the summary" sound.csv --summary
# The sections wait in TMPDIR: where they cannot, one line, status 1, no page.
TMPDIR=$work/none "$report" sound.csv dead.csv -o refused.html 2>err
[[ $? == 1 && $(cat err) == *"cannot keep the cards' pages in '$work/none' until the table is written: No such file or directory; set TMPDIR to a directory with room that you may write to" ]] ||
  fail "a TMPDIR that is not there: $(cat err)"
[[ ! -e refused.html ]] || fail "a page without its sections"
if ((${#missing[@]})); then
  reason=$(IFS=';'; echo "${missing[*]}: the summary not read by it")
  echo "SKIP: $reason"
  [[ -z ${KESTRAWL_SKIP_LOG:-} ]] || echo "page_batch skipped: $reason" >>"$KESTRAWL_SKIP_LOG"
  exit 77
fi
echo "ok"
