#!/usr/bin/env bash
# The dialogue's entry takes what code page 437 has as typed: é echoes as é and enters as
# its code (no hex digit, so the default address stays), € is not taken at all.
set -euo pipefail
program=$1
. "$(dirname "$0")/lib.sh"

e2e_start
e2e_type "$program; echo \"status=\$?\"" Enter
e2e_wait_for 'Please enter the Base Address for your card \(in hex\)' 10
e2e_type -H c3 a9 e2 82 ac 33 30   # é € 3 0
e2e_wait_for '^ +>é30 *$' 5
e2e_type Enter
e2e_wait_for '^Kestrawl is at base address 200\.' 5
e2e_wait_for '^Press any key to start' 5
e2e_type Space
e2e_wait_for 'Now:' 5
e2e_type Escape
e2e_wait_for 'status=0' 5
echo "ok"
