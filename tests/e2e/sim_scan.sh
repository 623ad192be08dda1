#!/usr/bin/env bash
# The simulator in a real terminal: the scan screen appears, a range key changes the Now
# line, ESC ends the program, the last screen stays and the terminal's modes are as before.
set -euo pipefail
program=$1
. "$(dirname "$0")/lib.sh"

e2e_start
e2e_type "stty -g > /tmp/stty-before.$$; $program; echo \"status=\$?\"; stty -g > /tmp/stty-after.$$" Enter
e2e_wait_for 'Please enter the Base Address for your card \(in hex\)' 10
e2e_type Enter
e2e_wait_for 'Press any key to start' 5
e2e_type Space
e2e_wait_for 'CH \+0 \+1 raw  >>4' 15
e2e_wait_for '^\(\+0<<8\) \| \+1 mode +\+0 \| \(\+1<<8\) mode' 5
e2e_wait_for 'Now:±5V' 5
e2e_wait_for '^47 [0-9A-F]{2} [0-9A-F]{2} [0-9A-F]{4} [0-9A-F]{4} +47 [0-9A-F]{2} [0-9A-F]{2} [0-9A-F]{4} [0-9A-F]{4}$' 5
screen | grep -q 'a: ±5V' || fail "no menu"
e2e_type g
e2e_wait_for 'Now:±0.625V' 5
e2e_type a
e2e_wait_for 'Now:±5V *$' 5
e2e_type Escape
e2e_wait_for 'status=0' 5
screen | grep -q 'ESC: exit' || fail "the last screen did not stay"
sleep 0.3
cmp -s "/tmp/stty-before.$$" "/tmp/stty-after.$$" || fail "terminal modes changed"
rm -f "/tmp/stty-before.$$" "/tmp/stty-after.$$"
echo "ok"
