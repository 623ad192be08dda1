#!/usr/bin/env bash
# The program that draws a recording as a page, from the outside: the page to the standard
# output or to a file, its verdict the very lines the simulator wrote for the same
# readings, appended runs told apart; a recording refused as replay refuses it, with no
# page left behind and a page already there left as it was; a page that cannot be written
# said in one line; a symbolic link as the page refused; a run ended by a signal leaving
# the page whole or nothing; the command line's refusals.
#
# Usage: report.sh KESTRAWL-DIAG-SIM KESTRAWL-DIAG-REPORT
set -uo pipefail
sim=$1 report=$2
work=$(mktemp -d)
# This shell's alone: a background child killed before it execs runs the EXIT trap too.
trap '[[ $BASHPID != "$$" ]] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# What the browser would show of the verdict: the <pre> block, unescaped.
verdict_of() {
  sed -n '/^<pre>/,/<\/pre>$/p' "$1" | sed 's|^<pre>||; s|</pre>$||; /^$/d' |
    sed 's/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&#39;/'"'"'/g; s/&amp;/\&/g'
}

# The verdict on the page is the simulator's own, for every kind of card.
same_verdict() {
  local name=$1
  shift
  "$sim" --cycles 3 --record "$work/$name.csv" "$@" 2>"$work/$name.said" ||
    fail "$name: the simulator failed"
  "$report" "$work/$name.csv" >"$work/$name.html" 2>"$work/$name.err" ||
    fail "$name: the report failed: $(cat "$work/$name.err")"
  [[ ! -s $work/$name.err ]] || fail "$name: the report said $(cat "$work/$name.err")"
  verdict_of "$work/$name.html" | diff - "$work/$name.said" >"$work/$name.diff" ||
    fail "$name: the page's verdict is not the simulator's: $(cat "$work/$name.diff")"
}
same_verdict sound &
same_verdict dead --dead-channel 12 --dead-channel 40 &
same_verdict swapped --byte-order swapped --stuck-bit 3 &
same_verdict tag --channel-tag --noise 0 &
same_verdict absent --base 300 &
for job in $(jobs -p); do wait "$job" || exit 1; done
head -1 "$work/sound.html" | grep -qx '<!DOCTYPE html>' || fail "the standard output is no page"
grep -q '<figcaption>channel 40: full scale on every cycle</figcaption>' "$work/dead.html" ||
  fail "channel 40's caption does not name its finding"
grep -q 'Figures, high-first order' "$work/swapped.html" ||
  fail "a swapped card's figures are not in the verdict's order"

# A recording names its run and its times of day, which the head shows; one of the older
# format, which has neither, is drawn as well.
# The first row's seconds are read from it: a loaded machine takes longer than 1.001 s.
run=$(sed -n '2s/^[^,]*,\([^,]*\),.*/\1/p' "$work/sound.csv")
first=$(sed -n '2s/^\([^,]*\),.*/\1/p' "$work/sound.csv")
seconds=$(sed -n '2s/^[^,]*,[^,]*,\([^,]*\),.*/\1/p' "$work/sound.csv")
grep -qF "<td class=\"text\">$run</td><td class=\"text\">$first ($seconds s)</td>" "$work/sound.html" ||
  fail "the head does not name run $run and its start $first ($seconds s)"
older=$(dirname "$0")/../record/older.csv
"$report" "$older" -o "$work/older.html" 2>"$work/older.err" ||
  fail "a recording of the older format was refused: $(cat "$work/older.err")"
grep -q '<td class="text">(not named in the recording)</td><td class="text">1.001 s</td>' \
  "$work/older.html" || fail "the older format's run is not in the head"
[[ $(grep -o '<figure class="chart' "$work/older.html" | wc -l) == 48 ]] ||
  fail "the older format's page has not 48 charts"

# A recording an editor saved with an empty line at its end is drawn as it was.
{ cat "$work/sound.csv"; printf '\r\n'; } >"$work/blank.csv"
"$report" "$work/blank.csv" -o "$work/blank.html" 2>"$work/blank.err" ||
  fail "a recording ending in an empty line was refused: $(cat "$work/blank.err")"
verdict_of "$work/blank.html" | diff -q - "$work/sound.said" >/dev/null ||
  fail "a recording ending in an empty line has another verdict"

# -o before or after the recording, in either spelling; the page is readable by all as any
# file the user makes, and nothing is left beside it.
mkdir "$work/out"
for words in "-o $work/out/a.html $work/dead.csv" "$work/dead.csv -o $work/out/b.html" \
  "$work/dead.csv --output=$work/out/c.html" "--out $work/out/d.html $work/dead.csv"; do
  # shellcheck disable=SC2086
  "$report" $words || fail "'$words' failed"
done
for page in a b c d; do
  cmp -s "$work/out/$page.html" "$work/dead.html" || fail "$page.html is not the page"
done
[[ $(ls -A "$work/out" | wc -l) == 4 ]] || fail "left beside the pages: $(ls -A "$work/out")"
[[ $(umask 022 && "$report" "$work/dead.csv" -o "$work/out/mode.html" && stat -c %a "$work/out/mode.html") == 644 ]] ||
  fail "a page is not made as other files are"

# Two runs in one recording, by --append: both named in the head, their cycles counted.
cp "$work/sound.csv" "$work/two.csv"
"$sim" --cycles 2 --record "$work/two.csv" --append 2>/dev/null || fail "--append failed"
"$report" "$work/two.csv" -o "$work/two.html" || fail "two runs failed"
grep -q '<dt>cycles</dt><dd>5 (480 readings)</dd>' "$work/two.html" || fail "not 5 cycles"
grep -q '<tr><td>2</td>' "$work/two.html" || fail "the second run is not in the head"
# Fifteen runs of one cycle each, every row of them cycle 1: fifteen cycles, whose moves
# the verdict compares (a noisy card, each run with noise of its own, short of the rails),
# enough to judge the noise, as a replay of them does, on the page and in its summary.
for seed in $(seq 1 15); do
  words=(--record "$work/ones.csv")
  ((seed > 1)) && words+=(--append)
  "$sim" --cycles 1 --noise 100 --seed "$seed" "${words[@]}" 2>/dev/null || fail "one-cycle run $seed"
done
"$sim" --replay "$work/ones.csv" --cycles 15 --summary-only 2>"$work/ones.said" ||
  fail "the replay of one-cycle runs: $(cat "$work/ones.said")"
head -1 "$work/ones.said" | grep -q ' (15 cycles)$' || fail "the replay of one-cycle runs: $(head -1 "$work/ones.said")"
"$report" "$work/ones.csv" -o "$work/ones.html" --summary "$work/ones.summary" || fail "one-cycle runs failed"
verdict_of "$work/ones.html" | diff - "$work/ones.said" >"$work/ones.diff" ||
  fail "the page's verdict of one-cycle runs is not the replay's: $(cat "$work/ones.diff")"
grep -Eq '^,[^,]*/ones.csv,200,[^,]*,[^,]*,15,manual,fault,"?noisy [0-9]' "$work/ones.summary" ||
  fail "the summary of one-cycle runs: $(cat "$work/ones.summary")"

# Refusals: one line, the status of the kind of fault, nothing on the standard output, and
# no page: an older page under the name stays as it was.
refuse() {
  local expected=$1 says=$2
  shift 2
  echo "an older page" >"$work/out/old.html"
  local out err status
  out=$("$report" "$@" 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
  [[ $status == "$expected" ]] || fail "'$*' ended with $status: $err"
  [[ -z $out && $(wc -l <"$work/err") == 1 && $err == *"$says"* ]] || fail "'$*' said '$err'"
  [[ $(cat "$work/out/old.html") == "an older page" ]] || fail "'$*' touched the older page"
  [[ $(ls -A "$work/out" | grep -vc '^[a-d]\.html$\|^mode\.html$\|^old\.html$') == 0 ]] ||
    fail "'$*' left $(ls -A "$work/out")"
}
head -50 "$work/sound.csv" >"$work/cut.csv"
sed '7s/,manual,/,middle,/; 7s/,high-first,/,middle,/' "$work/sound.csv" >"$work/badfield.csv"
printf 'seconds,cycle\r\n' >"$work/short.csv"
: >"$work/empty.csv"
name="kestrawl-diag-report: '$work"
refuse 2 "$name/badfield.csv' is not a recording: line 7: field 7 (byte_order) \"middle\"" \
  "$work/badfield.csv" -o "$work/out/old.html"
refuse 2 "$name/cut.csv' is not a recording: line 2: cycle 1 (lines 2 to 50, the last) has no reading of channel 1 in the manual table" \
  "$work/cut.csv" -o "$work/out/old.html"
refuse 2 "is not a recording: line 1: wrong header" "$work/short.csv" -o "$work/out/old.html"
refuse 2 "is not a recording: line 1: no header, the file is empty" "$work/empty.csv" -o "$work/out/old.html"
refuse 2 "is not a recording: line 7" "$work/badfield.csv"
refuse 1 "cannot read the recording '$work/none.csv': No such file or directory" \
  "$work/none.csv" -o "$work/out/old.html"
refuse 1 "cannot read the recording '$work': Is a directory" "$work" -o "$work/out/old.html"
refuse 1 "cannot write the page '$work/no/such.html': No such file or directory" \
  "$work/sound.csv" -o "$work/no/such.html"
refuse 1 "cannot write the page '$work/out': Is a directory" "$work/sound.csv" -o "$work/out"
refuse 1 "cannot write the page '/dev/full': No space left on device" "$work/sound.csv" -o /dev/full
printf 'channel,min_volts,max_volts\n3,2,1\n' >"$work/windows.csv"
refuse 2 "'$work/windows.csv' is not a list of windows: line 2: the window of channel 3 ends (1) below where it begins (2)" \
  "$work/sound.csv" --expect "$work/windows.csv" -o "$work/out/old.html"
cp "$work/sound.csv" "$work/same.csv"
ln -s same.csv "$work/link.csv"
refuse 2 "the page '$work/same.csv' would replace the recording it is drawn from; name another file" \
  "$work/same.csv" -o "$work/same.csv"
refuse 2 "would replace the recording" "$work/link.csv" -o "$work/same.csv"
cmp -s "$work/sound.csv" "$work/same.csv" || fail "the recording was written over"
# A symbolic link as the page is refused rather than replaced by a file, whether it points
# to a page or to nothing; the link and what it points to stay as they were. A link to a
# device or a pipe is written through, as the device itself would be.
mkdir "$work/links"
ln -s ../out/old.html "$work/links/page.html"
ln -s gone.html "$work/links/dangling.html"
for link in page dangling; do
  refuse 2 "the page '$work/links/$link.html' is a symbolic link, which the page would replace; name the file it points to, or another file" \
    "$work/sound.csv" -o "$work/links/$link.html"
  [[ -L $work/links/$link.html ]] || fail "the link $link.html was replaced"
done
[[ $(ls -A "$work/links") == $'dangling.html\npage.html' ]] || fail "left beside the links: $(ls -A "$work/links")"
"$report" "$work/sound.csv" -o /dev/stdout | cmp -s - "$work/sound.html" ||
  fail "-o /dev/stdout is not the page on the standard output"
refuse 2 "no recording given; name the file to draw; try 'kestrawl-diag-report --help'"
refuse 2 "unknown option '-x'" -x "$work/sound.csv"
refuse 2 "--output needs a file name for the page" "$work/sound.csv" -o
if ((EUID != 0)); then
  chmod 0555 "$work/out"
  refuse 1 "cannot write the page '$work/out/old.html': Permission denied" "$work/sound.csv" -o "$work/out/old.html"
  chmod 0755 "$work/out"
fi

# A run ended by SIGTERM at any moment, while the recording is read or while the page is
# written, leaves the page whole or nothing, and an older page whole: never a file beside it.
mkdir "$work/ended"
for ((at = 0; at <= 6000; at += 150)); do
  echo "an older page" >"$work/ended/older.html"
  for page in new older; do
    "$report" "$work/sound.csv" -o "$work/ended/$page.html" &
    pid=$!
    sleep "$(printf '0.%06d' "$at")"
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    status=$?
    [[ $status == 0 || $status == 143 ]] || fail "ended at $at us by SIGTERM, the report ended with $status"
  done
  [[ $(ls -A "$work/ended") == $'new.html\nolder.html' || $(ls -A "$work/ended") == older.html ]] ||
    fail "ended at $at us by SIGTERM, the report left $(ls -A "$work/ended")"
  for page in new older; do
    [[ ! -e $work/ended/$page.html ]] || cmp -s "$work/ended/$page.html" "$work/sound.html" ||
      [[ $page == older && $(cat "$work/ended/older.html") == "an older page" ]] ||
      fail "ended at $at us by SIGTERM, $page.html is neither the page nor what was there"
  done
  rm -f "$work/ended/new.html"
done

# The verdict of a recording at reading speed: --check and --verdict-json say what the
# simulator's run that recorded it said, for each kind of card; a batch's status is its
# worst card's, and --verdict-json takes one recording.
checked() {
  local name=$1
  "$sim" --replay "$work/$name.csv" --cycles 3 --summary-only --check --quiet \
    --verdict-json "$work/$name.replayed.json"
  local want=$?
  "$report" "$work/$name.csv" -o "$work/$name.checked.html" --check --verdict-json "$work/$name.json"
  local got=$?
  [[ $got == "$want" ]] || fail "$name: the report's --check gave $got, the replay's $want"
  /usr/bin/python3 - "$work/$name.json" "$work/$name.replayed.json" <<'PY' || fail "$name: the documents differ"
import json, sys
a, b = (json.load(open(f)) for f in sys.argv[1:])
for key in ("format", "answer", "status", "byte_order", "cycles", "checked"):
    assert a[key] == b[key], (key, a[key], b[key])
assert [g["kind"] for g in a["findings"]] == [g["kind"] for g in b["findings"]]
PY
}
for name in sound dead swapped absent; do checked "$name" & done
for job in $(jobs -p); do wait "$job" || exit 1; done
"$report" "$work/sound.csv" "$work/dead.csv" -o "$work/checked.html" --check
[[ $? == 3 ]] || fail "a batch with a dead card: --check did not give 3"
"$report" "$work/sound.csv" "$work/dead.csv" -o "$work/checked.html" --verdict-json "$work/x.json" 2>"$work/x.err"
[[ $? == 2 && ! -e $work/x.json ]] || fail "--verdict-json with a batch: $(cat "$work/x.err")"

"$report" --help | grep -q -- '-o, --output PAGE' || fail "--help does not say -o"
"$report" --version | grep -qx 'kestrawl-diag-report [0-9.]*' || fail "--version"
echo "ok"
