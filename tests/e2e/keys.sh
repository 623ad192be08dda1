#!/usr/bin/env bash
# Whatever bytes arrive, at whatever speed, the program neither crashes nor wedges: keys it
# does not know are one key each and do nothing, and only ESC (or a signal) ends it.
#   keys.sh PROGRAM CASE
# CASE: sequences (known and broken escape sequences and UTF-8, one key each, none of them
# eating the key after it), burst (random bytes, then ESC), flood (thousands of random
# bytes, then SIGTERM, which leaves none of them for the shell), esc-then KEY (ESC, and KEY
# 200 ms later: ESC alone, ending the program at the next poll), two-keys (b, and c 200 ms
# later: one each on two successive cycles), full (fifteen keys waiting, one more rings the
# bell and leaves the screen alone), full-then-esc (fifteen keys waiting, then ESC: it ends
# the program at the next poll all the same), stream (ESC [ and a digit every 10 ms, then SIGTERM).
set -euo pipefail
program=$1 case=$2 key=${3:-}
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

millis() { echo $(($(date +%s%N) / 1000000)); }

# The Now line's range, and the milliseconds since `start` at which it first showed each
# range after that, as "range@ms" words.
watch_now() {
  local start=$1 seconds=$2 last='' now text
  while (($(millis) - start < seconds * 1000)); do
    text=$(screen | sed -n 13p)
    now=${text##*Now:}
    now=${now%% *}
    if [[ $now != "$last" ]]; then
      echo -n "$now@$(($(millis) - start)) "
      last=$now
    fi
    sleep 0.05
  done
}

bell_flag() { tmx display-message -p -t "$E2E_SESSION" '#{window_bell_flag}'; }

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
  sleep 1.5                     # fifteen keys wait; a cycle takes one, making room for c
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
esc-then)
  # Both keys come before the poll at the end of this pause.
  e2e_into_pause g '±0.625V'
  start=$(millis)
  e2e_type Escape
  sleep 0.2
  e2e_type "$key"
  e2e_wait_gone 5
  took=$(($(millis) - start))
  ((took < 1300)) || fail "it took $took ms to end after ESC"
  e2e_expect_ending 0
  echo "ended $took ms after ESC"
  ;;
two-keys)
  e2e_into_pause g '±0.625V'
  start=$(millis)
  e2e_type b
  sleep 0.2
  e2e_type c
  seen=$(watch_now "$start" 4)
  echo "Now showed: $seen"
  [[ $seen =~ ^±0\.625V@[0-9]+\ 0-10V@([0-9]+)\ ±2\.5V@([0-9]+)\ $ ]] ||
    fail "not 0-10V, then ±2.5V: $seen"
  apart=$((BASH_REMATCH[2] - BASH_REMATCH[1]))
  ((apart > 900 && apart < 1400)) || fail "the two keys acted $apart ms apart, not a cycle"
  kill -TERM "$E2E_PID"
  e2e_wait_gone 5
  ;;
full)
  e2e_into_pause g '±0.625V'
  before=$(screen)
  [[ $(bell_flag) == 0 ]] || fail "the bell rang before any key"
  # Fifteen keys that do nothing, then c, all in the same pause: c finds the queue full.
  e2e_type x x x x x x x x x x x x x x x c
  sleep 0.2
  [[ $(bell_flag) == 1 ]] || fail "no bell for the sixteenth key"
  [[ $(screen) == "$before" ]] || fail "the bell changed the screen"
  sleep 2.5
  e2e_wait_for 'Now:±0\.625V' 1
  kill -TERM "$E2E_PID"
  e2e_wait_gone 5
  e2e_expect_ending 143
  ;;
full-then-esc)
  e2e_into_pause g '±0.625V'
  start=$(millis)
  e2e_type b b b b b b b b b b b b b b b
  sleep 0.1
  e2e_type Escape
  e2e_wait_gone 15
  took=$(($(millis) - start))
  # The poll at the end of this pause, or (a slow machine) of the next: not fifteen cycles on.
  ((took < 2500)) || fail "it took $took ms to end after ESC"
  e2e_expect_ending 0
  echo "ended $took ms after ESC"
  ;;
stream)
  e2e_into_pause g '±0.625V'
  bytes 1b 5b
  (for ((i = 0; i < 300; i++)); do
    bytes 3$((i % 10))
    sleep 0.01
  done) &
  sender=$!
  sleep 1
  kill -TERM "$E2E_PID"
  e2e_wait_gone 5
  kill "$sender" 2>/dev/null || true
  wait "$sender" 2>/dev/null || true
  ((E2E_TOOK < 500)) || fail "it took ${E2E_TOOK} ms to end"
  e2e_expect_ending 143
  echo "ended ${E2E_TOOK} ms after SIGTERM"
  ;;
esac
echo "ok ($case)"
