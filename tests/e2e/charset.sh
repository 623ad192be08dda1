#!/usr/bin/env bash
# The screen is readable whatever the terminal type and locale: in a locale that cannot
# write the plus-minus sign the range names show the terminal's own plus-minus (its
# alternate characters) or '#', never a stray byte, and nothing else on the scan screen
# leaves ASCII.
#   charset.sh PROGRAM TERM LANG
set -euo pipefail
program=$1
export E2E_TERM=$2 E2E_LANG=$3
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/watch.sh"

e2e_start
e2e_launch
e2e_reach_scan
e2e_wait_for '^47 [0-9A-F]{2} [0-9A-F]{2} [0-9A-F]{4} [0-9A-F]{4} +47 ' 5
e2e_into_pause a '.+5V'
e2e_expect_tables
# With escapes, so that a character from the alternate set shows as SO, the character, SI.
menu=$(tmx capture-pane -p -e -t "$E2E_SESSION" | sed -n 2p | sed 's/\x1b\[[0-9;]*m//g')
case $menu in
*'a: ±5V'*) shown='±' ;;
*$'a: \x0eg\x0f5V'*) shown='alternate set' ;;
*'a: #5V'*) shown='#' ;;
*) fail "the range a reads: $(od -c <<<"$menu" | tail -4)" ;;
esac
if [[ $E2E_LANG == *UTF-8 ]]; then
  [[ $shown == '±' ]] || fail "a UTF-8 terminal shows the plus-minus sign as $shown"
else
  screen | LC_ALL=C grep -q '[^[:print:]]' && fail "a character outside ASCII on the screen"
fi
e2e_type Escape
e2e_wait_gone 5
e2e_expect_ending 0
echo "ok ($E2E_TERM, $E2E_LANG: plus-minus as $shown)"
