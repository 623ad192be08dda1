#!/usr/bin/env bash
# Whatever bytes arrive, at whatever speed, the program neither crashes nor wedges: keys it
# does not know are one key each and do nothing, and only ESC (or a signal) ends it.
#   keys.sh PROGRAM CASE
# CASE: sequences (known and broken escape sequences and UTF-8, one key each, none of them
# eating the key after it), burst (random bytes, then ESC), flood (thousands of random
# bytes, then SIGTERM, which leaves none of them for the shell).
set -euo pipefail
program=$1 case=$2
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/watch.sh"

bytes() { e2e_type -H "$@"; }

# Random bytes as hex, without ESC and without Ctrl-C, the terminal's interrupt key.
random_bytes() {
  od -An -v -tx1 -N "$1" /dev/urandom | tr -s ' \n' '\n\n' | grep -vxE '1b|03|' || true
}

# Waits for the Now line to show `want`, failing should it show `never` (if given) first.
expect_now() {
  local want=$1 never=$2 seconds=$3 i text
  for ((i = 0; i < seconds * 10; i++)); do
    text=$(screen)
    grep -q "Now:$want" <<<"$text" && return 0
    [[ -n $never ]] && grep -q "Now:$never" <<<"$text" && fail "a key acted that should not have"
    e2e_expect_alive "while keys were read"
    sleep 0.1
  done
  fail "waited ${seconds}s for Now:$want"
}

e2e_start
e2e_launch
e2e_reach_scan
case $case in
sequences)
  bytes e2 67                   # a UTF-8 character broken off by a letter: the g still acts
  expect_now '±0.625V' '' 10
  bytes 1b 5b 41                # cursor up, in the form ncurses does not expect here
  bytes 1b 4f 50                # F1
  bytes 1b 5b 31 3b 35 43       # Ctrl-Right
  bytes 1b 5b 39 39 39 7e       # a function key no terminal has
  bytes 1b 61                   # Alt-a: not the key a
  bytes c3 a9 e2 94 80 ff fe    # two characters, then bytes that are no UTF-8 at all
  bytes 13 11 1c 1a 00 7f       # XOFF, XON, quit, suspend, NUL, DEL: plain keys here
  bytes 63
  expect_now '±2\.5V' '±5V' 25
  bytes e2 1b                   # ESC right after a broken character
  e2e_wait_gone 5
  e2e_expect_ending 0
  ;;
burst)
  mapfile -t noise < <(random_bytes 16)
  echo "random bytes: ${noise[*]}"
  bytes "${noise[@]}" 1b 5b 41 1b 5b 32 30 30 7e 1b 4f 48 1b 78 1b 5b 31 3b 32 44
  sleep 2
  e2e_expect_alive "after the burst"
  e2e_wait_for "$E2E_HEADER" 1
  e2e_type Escape
  e2e_wait_gone 45
  e2e_expect_ending 0
  ;;
flood)
  for ((chunk = 0; chunk < 10; chunk++)); do
    mapfile -t noise < <(random_bytes 500)
    bytes "${noise[@]}"
  done
  sleep 3
  e2e_expect_alive "after the flood"
  e2e_wait_for "$E2E_HEADER" 1
  e2e_wait_for '^47 [0-9A-F]{2} [0-9A-F]{2} [0-9A-F]{4} [0-9A-F]{4} +47 ' 1
  kill -TERM "$E2E_PID"
  e2e_wait_gone 5
  ((E2E_TOOK < 500)) || fail "it took ${E2E_TOOK} ms to end"
  e2e_expect_ending 143
  sleep 0.5
  screen | grep -v '^ *$' | tail -1 | grep -qx '\$ *' || fail "keys were left for the shell"
  ;;
esac
echo "ok ($case)"
