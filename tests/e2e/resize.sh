#!/usr/bin/env bash
# A terminal too small for the screen shows a notice with both sizes while the program goes
# on; once it is large enough the whole screen is drawn at once, from the program's state as
# it is by then: the compact screen from 80 x 24, the full one from 80 x 50.
#   resize.sh PROGRAM CASE
# CASE: small-start (the program starts in 60 x 20, then the terminal grows), during-scan
# (the terminal shrinks and grows while the scan runs) or forced-full (--layout full starts
# in 80 x 24, which is too small for it, then the terminal grows).
set -euo pipefail
program=$1 case=$2
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/watch.sh"

notice() { echo "needs $1, this terminal is $2 x $3"; }

resize() { tmx resize-window -t "$E2E_SESSION" -x "$1" -y "$2"; }

# The whole screen, a moment after the resize: the scan writes each row only once a cycle,
# and the dialogue writes its prompt only once, so what is there this early was drawn from
# the program's state.
expect_whole_screen() {
  local what=$1 text
  sleep 0.3
  text=$(screen)
  grep -q 'needs 80 x' <<<"$text" && fail "the notice stayed"
  grep -Eq -- "$E2E_PROMPT" <<<"$text" && return 0
  grep -Eq -- "$what" <<<"$text" || fail "no /$what/ right after the resize"
  grep -Eq '^\(\+0<<8\) \| \+1 mode +\+0 \| \(\+1<<8\) mode' <<<"$text" || fail "no titles"
  grep -Eq '^47 [0-9A-F]{2} [0-9A-F]{2} [0-9A-F]{4} [0-9A-F]{4} +47 ' <<<"$text" || fail "no row 47"
  grep -q 'ESC: exit' <<<"$text" || fail "no menu"
}

case $case in
small-start)
  e2e_start 60 20
  e2e_launch
  e2e_wait_for "$(notice '80 x 24' 60 20)" 5
  sleep 1.5
  e2e_expect_alive "in a small terminal"
  resize 80 24
  e2e_wait_for "$E2E_PROMPT" 2
  resize 80 50
  expect_whole_screen 'a: ±5V'
  ;;
forced-full)
  program="$program --layout full"
  e2e_start 80 24
  e2e_launch
  e2e_wait_for "$(notice '80 x 50' 80 24)" 5
  sleep 1.5
  e2e_expect_alive "in a small terminal"
  resize 80 50
  expect_whole_screen 'a: ±5V'
  ;;
during-scan)
  e2e_start
  e2e_launch
  e2e_reach_scan
  e2e_into_pause g '±0.625V'
  resize 80 24
  # The compact screen, within the pause that follows, and no notice meanwhile: the
  # terminal fits the compact screen.
  e2e_wait_for '^CH raw  >>4  CH raw  >>4' 2
  e2e_wait_for '^Now:±0\.625V' 2
  tmx capture-pane -p -S - -t "$E2E_SESSION" | grep -q 'needs 80 x' && fail "a notice on a terminal the compact screen fits"
  e2e_type c
  sleep 2.5
  resize 79 50
  e2e_wait_for "$(notice '80 x 24' 79 50)" 1
  resize 80 50
  # The compact screen at once, the full one after the pause under way.
  e2e_wait_for "$E2E_HEADER" 2
  expect_whole_screen 'Now:±2\.5V'
  resize 100 60
  expect_whole_screen 'Now:±2\.5V'
  screen | sed -n 51,60p | grep -q '[^ ]' && fail "rows below the screen were written"
  resize 80 50
  expect_whole_screen 'Now:±2\.5V'
  ;;
esac

e2e_expect_alive "after the resizes"
kill -TERM "$E2E_PID"
e2e_wait_gone 5
e2e_expect_ending 143
echo "ok ($case)"
