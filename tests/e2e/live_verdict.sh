#!/usr/bin/env bash
# --live-verdict in a real terminal: the verdict so far stands between the tables, columns
# 20 to 38, and changes once a cycle as the readings tell more. A card with a channel tag
# hides the order from the low bits; after the first cycle nothing else tells it, after the
# second the noise does.
set -euo pipefail
program=$1
. "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT

gap() { screen | sed -n "$1p" | cut -c20-38; }

e2e_start
e2e_type "$program --live-verdict --channel-tag; echo \"status=\$?\"" Enter
e2e_wait_for 'Please enter the Base Address for your card \(in hex\)' 10
e2e_type Enter
e2e_wait_for '^Kestrawl is at base address 200\.' 5
e2e_type Space
e2e_wait_for '^.{19}order undecided +[0-9]{2} ' 5
[[ $(gap 4) == "tag in manual      " ]] || fail "the tag is not in the gap: '$(gap 4)'"
e2e_wait_for '^.{19}manual order --> +[0-9]{2} ' 5
[[ $(gap 4) == "tag in manual      " && $(gap 5) == "                   " ]] ||
  fail "the gap after the second cycle: '$(gap 4)' '$(gap 5)'"
# The tables either side are whole.
screen | sed -n 3p | grep -Eq '^00 [0-9A-F]{2} [0-9A-F]{2} [0-9A-F]{4} [0-9A-F]{4} manual order -->    00 ' ||
  fail "row 3: $(screen | sed -n 3p)"
e2e_type Escape
e2e_wait_for 'status=0' 5
echo "ok"
