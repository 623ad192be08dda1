#!/usr/bin/env bash
# A card's label through every format: --label refused as it must be (empty, not printable,
# too long) with one line and status 2, and taken at its longest; written in every row,
# quoted where it must be, and read back by the replay (which keeps it unless --label names
# the card otherwise), the verdict and the page. --append
# adds only to a recording of the same label. Recordings of the three formats (one labelled,
# the one before labels, the older one) read everywhere, the two older with an empty label,
# as the page's batch table and summary show.
#
# Usage: labels.sh KESTRAWL-DIAG-SIM KESTRAWL-DIAG-REPORT OLDER.CSV
set -uo pipefail
sim=$1 report=$2 older=$3
work=$(mktemp -d)
# This shell's alone: a background child killed before it execs runs the EXIT trap too.
trap '[[ $BASHPID != "$$" ]] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Refused: one line, status 2, nothing recorded.
refuse() {
  local label=$1 says=$2
  "$sim" --cycles 1 --label "$label" --record "$work/refused.csv" >/dev/null 2>"$work/err"
  local status=$?
  [[ $status == 2 && $(wc -l <"$work/err") == 1 && $(cat "$work/err") == *"$says"* ]] ||
    fail "--label '$label' ended with $status: $(cat "$work/err")"
  [[ ! -e $work/refused.csv ]] || fail "--label '$label' recorded"
}
refuse "" "is not a card's label: an empty label names no card"
refuse $'SN\t1004' "'SN\\t1004' is not a card's label: not printable UTF-8"
refuse $'SN\xff' "is not a card's label: not printable UTF-8"
refuse $'SN\u202e1004' "is not a card's label: not printable UTF-8"
refuse "$(printf 'x%.0s' {1..65})" "is not a card's label: longer than 64 characters"

# The longest: 64 characters of four bytes each, and no space for the verdict to break its
# first line at: cut between characters, the lines are UTF-8 and give the label whole.
longest=$(printf '\U00010348%.0s' {1..64})
"$sim" --cycles 1 --label "$longest" --record "$work/longest.csv" 2>"$work/longest.err" ||
  fail "the longest label"
[[ $(tail -1 "$work/longest.csv" | tr -d '\r' | awk -F, '{print $17}') == "$longest" ]] ||
  fail "the longest label is not in the row"
/usr/bin/python3 -c '
import sys
lines = open(sys.argv[1], encoding="utf-8", errors="strict").read().split("\n")
assert all(len(l) <= 79 for l in lines), lines
assert "".join(l.strip() for l in lines[:5]).startswith("card" + sys.argv[2] + " at 200:"), lines[:5]
' "$work/longest.err" "$longest" || fail "the verdict of the longest label: $(head -5 "$work/longest.err")"

# A label with a comma and a quote, in every row, quoted; the verdict (its lines and its JSON),
# the replay and the page name the card by it. It makes the verdict's first line longer than
# a line: standard error has it in two, the JSON whole.
label='SN-1004, "rev B"'
"$sim" --cycles 2 --base 340 --card-base 340 --dead-channel 7 --label "$label" \
  --record "$work/labelled.csv" --verdict-json "$work/labelled.json" 2>"$work/verdict" ||
  fail "a labelled recording"
[[ $(tail -n +2 "$work/labelled.csv" | grep -vc ',"SN-1004, ""rev B"""'$'\r$') == 0 ]] ||
  fail "not every row ends with the quoted label"
answer="card $label at 340: manual byte order, 1 other finding below (2 cycles)"
[[ $(head -2 "$work/verdict" | sed '2s/^    //' | paste -sd ' ') == "$answer" ]] ||
  fail "the verdict's first line: $(head -2 "$work/verdict")"
/usr/bin/python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); assert d["verdict"] == sys.argv[2], d["verdict"]' \
  "$work/labelled.json" "$answer" || fail "the JSON verdict's first line: $(grep '"verdict"' "$work/labelled.json")"
"$sim" --cycles 1 --label "$label" --summary-only --verdict-json "$work/verdict.json" 2>/dev/null ||
  fail "a labelled verdict as JSON"
/usr/bin/python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); assert d["card_label"] == sys.argv[2], d' \
  "$work/verdict.json" "$label" || fail "the JSON verdict's card_label: $(cat "$work/verdict.json")"
"$sim" --replay "$work/labelled.csv" --cycles 2 --label "$label" >/dev/null 2>"$work/replayed" ||
  fail "the replay of a labelled recording: $(cat "$work/replayed")"
cmp -s "$work/verdict" "$work/replayed" || fail "the replay's verdict is not the run's"
# Without --label the replay names the card as its recording does, in the first line, in
# the JSON verdict and in the rows it records; --label names it otherwise, as --base scans
# elsewhere.
"$sim" --replay "$work/labelled.csv" --cycles 2 --check --verdict-json "$work/replayed.json" \
  --record "$work/relabelled.csv" 2>"$work/replayed"
[[ $? == 3 ]] || fail "the replay without --label did not find the dead channel: $(cat "$work/replayed")"
cmp -s "$work/verdict" "$work/replayed" || fail "the replay without --label: $(head -1 "$work/replayed")"
/usr/bin/python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); assert d["card_label"] == sys.argv[2], d' \
  "$work/replayed.json" "$label" || fail "the replay's card_label: $(cat "$work/replayed.json")"
cmp -s <(cut -d, -f4- "$work/labelled.csv") <(cut -d, -f4- "$work/relabelled.csv") ||
  fail "the replay's rows do not carry the recording's label"
"$sim" --replay "$work/labelled.csv" --cycles 2 --check --label SN-1005 \
  --verdict-json "$work/replayed.json" >/dev/null 2>"$work/replayed"
[[ $? == 3 ]] || fail "the replay with another --label: $(cat "$work/replayed")"
head -1 "$work/replayed" | grep -q "^card SN-1005 at 340: " ||
  fail "the replay with another --label: $(head -1 "$work/replayed")"
/usr/bin/python3 -c 'import json, sys; assert json.load(open(sys.argv[1]))["card_label"] == "SN-1005"' \
  "$work/replayed.json" || fail "the replay's other card_label: $(cat "$work/replayed.json")"
"$report" "$work/labelled.csv" -o "$work/labelled.html" || fail "the page of a labelled recording"
grep -q '<title>Card SN-1004, &quot;rev B&quot; at 340: ' "$work/labelled.html" || fail "the page's title"
grep -q '<pre>card SN-1004, &quot;rev B&quot; at 340: ' "$work/labelled.html" || fail "the page's verdict"
grep -qF "<b>FAULT</b><span>${answer//\"/\&quot;}</span>" "$work/labelled.html" ||
  fail "the page's banner: $(grep -o '<p class="banner.*</p>' "$work/labelled.html")"

# --append: the same label only.
cp "$work/labelled.csv" "$work/kept.csv"
for other in SN-1005 ""; do
  words=(--label "$other")
  [[ -z $other ]] && words=()
  "$sim" --cycles 1 --base 340 --card-base 340 "${words[@]}" --record "$work/labelled.csv" \
    --append >/dev/null 2>"$work/err"
  status=$?
  [[ $status == 2 && $(cat "$work/err") == *"it is a recording of the card labelled 'SN-1004, \"rev B\"', not '$other'; record each card to a file of its own" ]] ||
    fail "--append of '$other' ended with $status: $(cat "$work/err")"
  cmp -s "$work/labelled.csv" "$work/kept.csv" || fail "--append of '$other' touched the file"
done
"$sim" --cycles 1 --base 340 --card-base 340 --label "$label" --record "$work/labelled.csv" \
  --append 2>/dev/null || fail "--append of the same label"

# The format before the label: the same rows without card_label, read everywhere as a card
# without one; --append to it refused.
"$sim" --cycles 2 --base 300 --card-base 300 --record "$work/plain.csv" 2>/dev/null || fail "no recording"
cut -d, -f1-16 "$work/plain.csv" | sed 's/$/\r/; s/\r\r$/\r/' >"$work/unlabelled.csv"
head -1 "$work/unlabelled.csv" | grep -q $',clipped\r$' || fail "no recording of the format before labels"
"$sim" --replay "$work/unlabelled.csv" --cycles 2 >"$work/again.csv" 2>/dev/null ||
  fail "the replay of the format before labels"
cp "$work/unlabelled.csv" "$work/kept.csv"
"$sim" --cycles 1 --base 300 --card-base 300 --record "$work/unlabelled.csv" --append 2>"$work/err"
[[ $? == 2 && $(cat "$work/err") == *"it is a recording in the format written before the card's label, without card_label; record to a new file" ]] ||
  fail "--append to the format before labels: $(cat "$work/err")"
cmp -s "$work/unlabelled.csv" "$work/kept.csv" || fail "--append touched the format before labels"

# All three formats on one page and in one summary: the label where there is one.
cd "$work" || fail "no work directory"
cp "$older" older.csv
"$report" labelled.csv unlabelled.csv older.csv -o all.html --summary all.csv 2>err ||
  fail "three formats on one page: $(cat err)"
grep -q '<b>SN-1004, &quot;rev B&quot;</b> <small>labelled.csv</small>' all.html || fail "the labelled card's row"
grep -q '<td class="text"><a href="#card-2">unlabelled.csv</a>' all.html || fail "the unlabelled card's row"
grep -q '^"SN-1004, ""rev B""",labelled.csv,340,' all.csv && grep -q '^,unlabelled.csv,300,' all.csv &&
  grep -q '^,older.csv,200,' all.csv || fail "the summary's labels: $(cat all.csv)"
if /usr/bin/python3 -c 'import pandas' 2>/dev/null; then
  /usr/bin/python3 -c '
import pandas
t = pandas.read_csv("all.csv", keep_default_na=False).set_index("file_name")
assert t.card_label["labelled.csv"] == "SN-1004, \"rev B\"", t.card_label
assert t.card_label["unlabelled.csv"] == "" and t.card_label["older.csv"] == "", t.card_label
' || fail "pandas reads the summary's labels otherwise"
else
  # Everything else checked; the test is then skipped, saying why.
  why="pandas is not installed for /usr/bin/python3 (apt-get install python3-pandas): the summary's labels not read by it"
  echo "SKIP: $why"
  [[ -z ${KESTRAWL_SKIP_LOG:-} ]] || echo "record_labels skipped: $why" >>"$KESTRAWL_SKIP_LOG"
  exit 77
fi
echo "ok"
