#!/usr/bin/env bash
# The page in a real browser: headless Chromium opens a page drawn from a simulated
# recording with a dead channel, shows it and dumps the document it made of it. The test
# reads that document (48 charts, the dead channel outlined and named in its caption,
# nothing that points outside the file), the browser's own log of every request (none made
# by the page) and the screenshot (a picture of the laptop screen's size).
#
# Usage: browser.sh KESTRAWL-DIAG-SIM KESTRAWL-DIAG-REPORT
set -uo pipefail
sim=$1 report=$2

work=$(mktemp -d) name=page_browser
# This shell's alone: a background child killed before it execs runs the EXIT trap too.
trap '[[ $BASHPID != "$$" ]] || rm -rf "$work"' EXIT
# shellcheck source=chromium.sh
source "$(dirname "$0")/chromium.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$sim" --cycles 3 --dead-channel 12 --record "$work/card.csv" 2>/dev/null || fail "no recording"
"$report" "$work/card.csv" -o "$work/card.html" || fail "no page"

chrome --log-net-log="$work/net.json" --dump-dom "file://$work/card.html" >"$work/dom.html" ||
  fail "chromium could not dump the page: $(tail -3 "$work/chromium.err")"
chrome --window-size=1366,768 --screenshot="$work/card.png" "file://$work/card.html" >/dev/null ||
  fail "chromium could not take the screenshot: $(tail -3 "$work/chromium.err")"

dom=$(cat "$work/dom.html")
charts=$(grep -o '<figure class="chart[^"]*"' <<<"$dom" | wc -l)
[[ $charts == 48 ]] || fail "the browser made $charts charts, not 48"
svgs=$(grep -o '<svg ' <<<"$dom" | wc -l)
[[ $svgs == 48 ]] || fail "the browser made $svgs drawings, not 48"
flagged=$(grep -o '<figure class="chart flagged" id="ch[0-9]*"' <<<"$dom")
[[ $flagged == '<figure class="chart flagged" id="ch12"' ]] ||
  fail "outlined: ${flagged:-none}, not channel 12 alone"
grep -q '<figcaption>channel 12: full scale on every cycle</figcaption>' <<<"$dom" ||
  fail "channel 12's caption does not name its finding"
grep -q '<pre>card at 200: manual byte order, 1 other finding below (3 cycles)' <<<"$dom" ||
  fail "no verdict at the top"

# Nothing the page could fetch: no attribute that names another resource, no style that
# does, no script; and in the browser's log, no request the page began (a file's page
# begins its requests from the origin "null"; the browser's own are "not an origin").
refs=$(grep -Eoi '(src|href|srcset|xlink:href|action|data)="[^"]*"|url\(|@import|<script|<link|<iframe|<object|<embed' <<<"$dom")
[[ -z $refs ]] || fail "the page points outside itself: $refs"
[[ -s $work/net.json ]] || fail "chromium wrote no log of its requests"
requests=$(grep '"initiator":"null"' "$work/net.json" | grep -o '"url":"[^"]*"' | sort -u)
[[ -z $requests ]] || fail "the page made requests: $requests"

# A PNG of the window's size (its width and height in the IHDR chunk), with more in it
# than a blank page's few hundred bytes.
header=$(od -An -tx1 -N24 "$work/card.png" | tr -d ' \n')
[[ ${header:0:16} == 89504e470d0a1a0a ]] || fail "the screenshot is not a PNG"
[[ $((16#${header:32:8})) == 1366 && $((16#${header:40:8})) == 768 ]] ||
  fail "the screenshot is $((16#${header:32:8})) x $((16#${header:40:8})), not 1366 x 768"
size=$(stat -c %s "$work/card.png")
((size > 20000)) || fail "the screenshot is $size bytes: a blank page?"

# A card that goes bad for its last 3 of 8 cycles (channel 7 open, line 9 stuck): the
# page outlines channel 7 with those cycles in its caption and marks them on its chart, and
# names the stuck line with its cycles once, at the top; a test bench's window names its
# channel with its figure.
"$sim" --cycles 5 --record "$work/later.csv" 2>/dev/null || fail "no recording"
"$sim" --cycles 3 --append --record "$work/later.csv" --dead-channel 7 --stuck-bit 9 2>/dev/null ||
  fail "no appended run"
printf 'channel,min_volts,max_volts\n3,1.0,2.0\n' >"$work/bench.csv"
"$report" "$work/later.csv" --expect "$work/bench.csv" -o "$work/later.html" || fail "no page of the later faults"
chrome --dump-dom "file://$work/later.html" >"$work/later.dom" ||
  fail "chromium could not dump the later page: $(tail -3 "$work/chromium.err")"
later=$(cat "$work/later.dom")
caption() { grep -o "<figcaption>channel $1[:<][^<]*" <<<"$later"; }
[[ $(caption 7) == '<figcaption>channel 7: full scale in 3 of 8 cycles (6 to 8)' ]] ||
  fail "channel 7's caption: $(caption 7)"
[[ $(caption 3) == '<figcaption>channel 3: outside 1.000 to 2.000 V on every cycle' ]] ||
  fail "channel 3's caption: $(caption 3)"
[[ $(grep -c '<p class="bus">On every channel: line 9 stuck at 1 in 3 of 8 cycles (6 to 8) (' <<<"$later") == 1 ]] ||
  fail "the stuck line is not named once at the top"
[[ $(grep -o '<figure class="chart flagged"' <<<"$later" | wc -l) == 2 ]] || fail "not channels 3 and 7 alone outlined"
[[ $(grep -o '<rect class="held"' <<<"$later" | wc -l) == 1 ]] || fail "the stuck line's cycles marked on every chart"
chart7=$(grep -o '<figure class="chart flagged" id="ch7">.*</figure>' <<<"$later" | sed 's|</figure>.*||')
[[ -n $chart7 ]] || fail "channel 7 is not outlined"
# The mark covers the right part of the chart: the last 3 of 8 cycles.
x=$(grep -o '<rect class="held" x="[0-9]*' <<<"$chart7" | head -1 | grep -o '[0-9]*$')
[[ -n $x ]] && ((x > 33 + 163 / 2 && x < 33 + 163)) || fail "channel 7's cycles are not marked on the right of its chart: ${x:-no mark}"
grep -q '<pre>card at 200: manual byte order, 3 other findings below (8 cycles)' <<<"$later" ||
  fail "the later page's verdict: $(grep -o '<pre>[^<]*' <<<"$later" | head -1)"
echo "ok"
