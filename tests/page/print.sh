#!/usr/bin/env bash
# The page printed and shown by a real browser: headless Chromium prints each card's page
# of five simulated cards (sound; swapped; a stuck data line; a dead channel; two dead
# channels) and a batch of them to PDF, and poppler counts the pages and reads their text:
# a card's page on two A4 landscape pages, the banner, the verdict and all 48 charts on the
# first and the figures on the second; the batch's table on a page of its own and each
# card from a page of its own. Its document, as the browser made it, has the table in the
# order of the worst first, each row linked to its section, and each card's switches as the
# verdict sets them; a screenshot shows the batch's page.
#
# Usage: print.sh KESTRAWL-DIAG-SIM KESTRAWL-DIAG-REPORT [SCREENSHOT]
set -uo pipefail
sim=$1 report=$2 shot=${3:-}
work=$(mktemp -d) name=page_print
# This shell's alone: a background child killed before it execs runs the EXIT trap too.
trap '[[ $BASHPID != "$$" ]] || rm -rf "$work"' EXIT
# shellcheck source=chromium.sh
source "$(dirname "$0")/chromium.sh"
command -v pdfinfo >/dev/null && command -v pdftotext >/dev/null ||
  skip "poppler's pdfinfo and pdftotext are not installed (apt-get install poppler-utils)"
fail() { echo "FAIL: $*" >&2; exit 1; }

# shellcheck source=five_cards.sh
source "$(dirname "$0")/five_cards.sh"
five_cards
cards=(sound swapped stuck dead dead2)

pages() { pdfinfo "$1" | sed -n 's/^Pages: *//p'; }
page_text() { pdftotext -layout -f "$2" -l "$2" "$1" -; }

print() {
  chrome --no-pdf-header-footer --print-to-pdf="$2" "file://$1" >/dev/null 2>&1 ||
    fail "chromium could not print $1: $(tail -3 "$work/chromium.err")"
  [[ -s $2 ]] || fail "no PDF of $1"
}

for c in "${cards[@]}" older; do
  csv=$work/$c.csv
  [[ $c == older ]] && csv=$(dirname "$0")/../record/older.csv
  "$report" "$csv" -o "$work/$c.html" || fail "no page of $c"
  print "$work/$c.html" "$work/$c.pdf" &
done
for job in $(jobs -p); do wait "$job" || exit 1; done
for c in "${cards[@]}" older; do
  [[ $(pages "$work/$c.pdf") == 2 ]] || fail "$c's page prints on $(pages "$work/$c.pdf") pages, not 2"
  size=$(pdfinfo "$work/$c.pdf" | sed -n 's/^Page size: *//p')
  [[ $size == "841.92 x 59"*"(A4)" ]] || fail "$c prints on $size, not A4 landscape"
  first=$(page_text "$work/$c.pdf" 1) second=$(page_text "$work/$c.pdf" 2)
  grep -Eq '(PASS|NO FAULT FOUND|SETTING|UNDECIDED|FAULT) +card at' <<<"$first" || fail "$c: no banner on the first page"
  grep -q 'Verdict' <<<"$first" || fail "$c: no verdict on the first page"
  [[ $(grep -o 'channel [0-9]*' <<<"$first" | sort -u | wc -l) -ge 48 ]] ||
    fail "$c: not all 48 charts on the first page"
  grep -q 'Figures' <<<"$first" && fail "$c: the figures begin on the first page"
  grep -q 'Figures, ' <<<"$second" || fail "$c: no figures on the second page"
  grep -Eq '^ *47 ' <<<"$second" || fail "$c: channel 47's figures are not on the second page"
done
grep -q 'FAULT' <(page_text "$work/dead.pdf" 1) &&
  grep -q 'NO FAULT FOUND' <(page_text "$work/sound.pdf" 1) ||
  fail "the banners do not say fault and no fault found"

# The batch: its table on the first page alone, then each card's two pages, the worst first.
files=()
for c in "${cards[@]}"; do files+=("$work/$c.csv"); done
"$report" "${files[@]}" -o "$work/batch.html" || fail "no batch page"
print "$work/batch.html" "$work/batch.pdf"
[[ $(pages "$work/batch.pdf") == 11 ]] || fail "the batch prints on $(pages "$work/batch.pdf") pages, not 1 + 2 x 5"
table=$(page_text "$work/batch.pdf" 1)
grep -q '5 cards: 4 fail, 0 pass, 1 no fault found' <<<"$table" || fail "the table is not on the first page"
grep -q 'Card at' <<<"$table" && fail "a card's page begins on the table's page"
at=2
for c in stuck dead2 dead swapped sound; do
  grep -q "Card at [0-9A-F]*: $work/$c.csv" <(page_text "$work/batch.pdf" $at) ||
    fail "page $at is not the start of $c's page"
  grep -q 'Figures, ' <(page_text "$work/batch.pdf" $((at + 1))) || fail "page $((at + 1)) is not $c's figures"
  at=$((at + 2))
done

# The batch's document as the browser made it.
chrome --dump-dom "file://$work/batch.html" >"$work/dom.html" ||
  fail "chromium could not dump the batch: $(tail -3 "$work/chromium.err")"
dom=$(cat "$work/dom.html")
rows=$(grep -Eo '<tr class="(pass|no-fault-found|setting|undecided|fault|unread)"><td>[0-9]+</td><td class="text"><a href="#card-[0-9]+">' <<<"$dom" |
  sed 's/.*"\([a-z-]*\)"><td>\([0-9]*\)<.*#card-\([0-9]*\)".*/\1 \2 \3/' | tr '\n' ',')
[[ $rows == "fault 3 3,fault 5 5,fault 4 4,setting 2 2,no-fault-found 1 1," ]] || fail "the table's rows: $rows"
[[ $(grep -o '<section class="card" id="card-[0-9]*">' <<<"$dom" | wc -l) == 5 ]] || fail "not 5 sections"
[[ $(grep -o '<figure class="chart' <<<"$dom" | wc -l) == 240 ]] || fail "not 5 x 48 charts"
[[ $(grep -o '<input type="checkbox"' <<<"$dom" | wc -l) == 10 ]] || fail "not two switches a card"
checked=$(grep -o '<input type="checkbox" class="switch show-[a-z]*" id="[^"]*" checked' <<<"$dom" | sed 's/.*id="\([^"]*\)".*/\1/')
[[ $checked == card-2-other ]] || fail "switches on at first: ${checked:-none}, not the swapped card's other order"
[[ $(grep -c '<p class="banner fault"><b>FAULT</b>' <<<"$dom") == 3 &&
  $(grep -c '<p class="banner setting"><b>SETTING</b>' <<<"$dom") == 1 &&
  $(grep -c '<p class="banner no-fault-found"><b>NO FAULT FOUND</b>' <<<"$dom") == 1 ]] ||
  fail "the banners"
[[ $(grep -c '<p class="bus">On every channel: line 9 stuck at 1' <<<"$dom") == 1 ]] ||
  fail "the stuck line is not named once at the top of its card"
grep -Eoi '<script|src=|url\(|@import|<link' <<<"$dom" && fail "the batch reaches outside itself"

chrome --window-size=1366,900 --screenshot="$work/batch.png" "file://$work/batch.html" >/dev/null ||
  fail "chromium could not take the screenshot: $(tail -3 "$work/chromium.err")"
(($(stat -c %s "$work/batch.png") > 20000)) || fail "the screenshot is blank"
[[ -z $shot ]] || cp "$work/batch.png" "$shot"
echo "ok"
