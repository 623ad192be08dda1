#!/usr/bin/env bash
# The start-up dialogue in a real terminal: a typed address with a correction, the
# identification line and the introduction, then the scan from the introduction's key.
set -euo pipefail
program=$1
. "$(dirname "$0")/lib.sh"

e2e_start
e2e_type "$program; echo \"status=\$?\"" Enter
e2e_wait_for 'Please enter the Base Address for your card \(in hex\)' 10
screen | sed -n 10p | grep -q '^ *Please enter the Base Address' || fail "prompt not on row 10"
screen | sed -n 11p | grep -q 'or press ENTER for 200\.' || fail "no default on row 11"
e2e_type 3 F 1 BSpace 0 x 5
e2e_wait_for '^ +>3F0x *$' 5
sleep 0.2
screen | sed -n 12p | grep -Eq '^ {9}>3F0x *$' || fail "the entry is not '3F0x' at column 10 of row 12"
e2e_type Enter
e2e_wait_for '^Kestrawl is at base address 3F0\.' 5
screen | grep -q '^This program takes 48-channels of data, six times\.' || fail "no introduction"
e2e_wait_for '^Press any key to start' 5
sleep 1.5
screen | grep -q '^Press any key to start' || fail "the introduction did not wait for a key"
e2e_type Up
e2e_wait_for 'Now:±5V' 5
# Nothing answers at 0x3F0 on the simulated card: an empty bus on every row.
e2e_wait_for '^05 FF FF FFFF 0FFF +05 FF FF FFFF 0FFF' 5
e2e_type Escape
e2e_wait_for 'status=0' 5
echo "ok"
