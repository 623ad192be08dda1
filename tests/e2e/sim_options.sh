#!/usr/bin/env bash
# The simulator's options from the shell: a bad one ends the program before the terminal is
# taken, with one line and status 2; good ones set up the card the screen then shows.
set -euo pipefail
program=$1
. "$(dirname "$0")/lib.sh"

out=$(mktemp) err=$(mktemp)
trap '[[ $BASHPID != "$$" ]] || { rm -f "$out" "$err"; e2e_cleanup; }' EXIT
status=0
"$program" --dead-channel 48 </dev/null >"$out" 2>"$err" || status=$?
[ "$status" = 2 ] || fail "a bad option gave status $status, not 2"
[ ! -s "$out" ] || fail "a bad option wrote to standard output: $(cat "$out")"
expected="$(basename "$program"): --dead-channel '48' is out of range (0 to 47); try '$(basename "$program") --help'"
[ "$(cat "$err")" = "$expected" ] || fail "a bad option said: $(cat "$err")"

# A card at 300 with +0 holding the high byte and input 5 open, found by entering 300.
e2e_start
e2e_type "$program --card-base 300 --byte-order swapped --noise 0 --dead-channel 5; echo \"status=\$?\"" Enter
e2e_wait_for 'Please enter the Base Address for your card \(in hex\)' 10
e2e_type 3 0 0 Enter
e2e_wait_for '^Kestrawl is at base address 300\.' 5
e2e_type Space
e2e_wait_for '^00 07 A0 07A0 007A +00 07 A0 A007 0A00' 5
screen | grep -Eq '^05 FF F0 FFF0 0FFF +05 FF F0 F0FF 0F0F' || fail "channel 5 is not full scale"
e2e_type Escape
e2e_wait_for 'status=0' 5
echo "ok"
