#!/usr/bin/env bash
# A terminal from 80 x 24 up to where the full screen fits: the dialogue and the
# introduction whole on it, then the compact scan screen, every channel of both orders
# whole and in its place, the menu and Now: below, and nothing written below row 24.
#   compact.sh PROGRAM WIDTH HEIGHT TERM LANG
set -euo pipefail
program=$1 width=$2 height=$3
export E2E_TERM=$4 E2E_LANG=$5
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/watch.sh"

e2e_start "$width" "$height"
e2e_launch
e2e_reach_dialogue
text=$(screen)
grep -q 'or press ENTER for 200\.' <<<"$text" || fail "the dialogue's prompt is cut"
grep -q 'needs 80 x' <<<"$text" && fail "a notice in place of the dialogue"
# Nor one before it, since scrolled away.
tmx capture-pane -p -S - -t "$E2E_SESSION" | grep -q 'needs 80 x' && fail "a notice before the dialogue"
e2e_type Enter
e2e_wait_for "$E2E_INTRO" 5
grep -q 'Kestrawl is at base address 200\.' <<<"$(screen)" || fail "the introduction is cut"
e2e_type Space
e2e_wait_for '^15 [0-9A-F]{4} [0-9A-F]{4} 31 ' 5
e2e_into_pause a '.+5V'
text=$(screen)
bad=$(awk '
  function whole(t, ch) {
    return t ~ /^[0-9][0-9] [0-9A-F][0-9A-F][0-9A-F][0-9A-F] 0[0-9A-F][0-9A-F][0-9A-F]$/ &&
           substr(t, 1, 2) == ch && substr(t, 10, 3) == substr(t, 4, 3)
  }
  NR >= 3 && NR <= 18 {
    split("1 14 27 41 54 67", at, " ")
    for (g = 1; g <= 6; g++)
      if (!whole(substr($0, at[g], 12), sprintf("%02d", NR - 3 + 16 * ((g - 1) % 3)))) {
        print NR ": " $0
        break
      }
  }' <<<"$text")
[[ -z $bad ]] || fail "rows not as drawn: $bad"
grep -Eq '^\(\+0<<8\) \| \+1 mode +\+0 \| \(\+1<<8\) mode$' <<<"$text" || fail "no titles"
grep -Eq '^a: .+5V +b: 0-10V +c: .+2\.5V +d: 0-5V +e: .+1\.25V$' <<<"$text" || fail "no menu a to e"
grep -Eq '^f: 0-2\.5V +g: .+0\.625V +h: 0-1\.25V +i: .+10V +ESC: exit$' <<<"$text" || fail "no menu f to i"
sed -n 23p <<<"$text" | grep -Eq '^Now:.+5V$' || fail "no Now: line on row 23"
sed -n "25,${height}p" <<<"$text" | grep -q '[^ ]' && fail "rows below the compact screen were written"
if [[ $E2E_LANG != *UTF-8 ]]; then
  LC_ALL=C grep -q '[^[:print:]]' <<<"$text" && fail "a character outside ASCII on the screen"
fi
e2e_type Escape
e2e_wait_gone 5
e2e_expect_ending 0
# No line is spent below the screen: the verdict follows the Now: line, on the blank row
# below it.
e2e_wait_for '^card at 200' 5
screen | grep -A1 '^Now:' | sed -n 2p | grep -q '^card at 200' || fail "a blank line between the screen and the verdict"
echo "ok (${width} x ${height}, $E2E_TERM, $E2E_LANG)"
