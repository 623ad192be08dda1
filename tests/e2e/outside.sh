#!/usr/bin/env bash
# What others may do to the program from outside it: it is not suspended by SIGTSTP, the
# sizes in LINES and COLUMNS and a huge window cost it no memory, a terminal that cannot
# place the cursor is refused in one line with status 1, its modes as they were, and a
# terminal that says its colours are light grey on black (COLORFGBG=7;0) gets the scan's
# text in its own colours, while one that says anything else gets them set.
#   outside.sh PROGRAM CASE
# CASE: tstp, sizes, dumb, colours.
set -euo pipefail
program=$1 case=$2
[[ $case == dumb ]] && export E2E_TERM=dumb
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/watch.sh"

# The most memory the program has asked for, in kB: ncurses' screens of a large terminal
# are not all touched, so what it holds would understate them. Judged against a plain
# start's, as the sanitizers reserve terabytes of their own.
peak_kb() { awk '/^VmPeak:/ { print $2 }' "/proc/$E2E_PID/status"; }

expect_small() {
  local kb
  kb=$(peak_kb)
  ((kb - plain_kb < 8192)) || fail "$1: peak memory ${kb} kB, ${plain_kb} kB on a plain start"
}

e2e_start
case $case in
tstp)
  e2e_launch
  e2e_reach_scan
  kill -TSTP "$E2E_PID"
  sleep 0.5
  grep -q '^State:[[:space:]]*T' "/proc/$E2E_PID/status" && fail "SIGTSTP stopped it"
  e2e_type g
  e2e_wait_for 'Now:±0.625V' 5
  ;;
sizes)
  e2e_launch
  e2e_reach_scan
  plain_kb=$(peak_kb)
  tmx resize-window -t "$E2E_SESSION" -x 3000 -y 3000
  sleep 1.5
  expect_small "in a 3000 x 3000 window"
  tmx resize-window -t "$E2E_SESSION" -x 80 -y 50
  e2e_wait_for "$E2E_HEADER" 5
  e2e_expect_alive "after the resizes"
  kill -TERM "$E2E_PID"
  e2e_wait_gone 5
  e2e_expect_ending 143
  rm -f "$E2E_DIR"/*
  # Through env, as the shell running run_watched.sh would put its own LINES and COLUMNS
  # back.
  program="env LINES=3000 COLUMNS=3000 $program" e2e_launch
  e2e_reach_scan
  expect_small "with LINES=3000 COLUMNS=3000"
  ;;
colours)
  # The scan's titles, rows, menu and Now line, with the colours the terminal shows them in:
  # the program sets a colour once for all the cells after it that share it, and the capture
  # says it where it was set, at the first title.
  scan_rows() { tmx capture-pane -p -e -t "$E2E_SESSION" | sed -n 1,50p; }
  for said in "7;0" "15;0"; do
    rm -f "$E2E_DIR"/*
    e2e_launch "COLORFGBG='$said'"
    e2e_reach_scan
    e2e_wait_for '^47 ' 5
    # Taken whole first: grep -q leaving a pipe early would fail the pipeline.
    rows=$(scan_rows)
    if [[ $said == "7;0" ]]; then
      [[ $rows == *$'\e['* ]] && fail "COLORFGBG=$said: the scan's text has colours of its own"
    else
      [[ $rows == *$'\e[37m'* ]] || fail "COLORFGBG=$said: the scan's text is not set light grey"
    fi
    kill -TERM "$E2E_PID"
    e2e_wait_gone 5
    e2e_expect_ending 143
  done
  echo "ok (colours)"
  exit 0
  ;;
dumb)
  e2e_launch
  e2e_wait_gone 5
  e2e_expect_ending 1
  screen | grep -q "cannot use this terminal (TERM=dumb)" || fail "no refusal"
  echo "ok (dumb)"
  exit 0
  ;;
esac

e2e_expect_alive "$case"
kill -TERM "$E2E_PID"
e2e_wait_gone 5
e2e_expect_ending 143
echo "ok ($case)"
