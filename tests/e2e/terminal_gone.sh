#!/usr/bin/env bash
# A terminal that goes away (the window closed, the ssh session gone) ends the program: no
# process is left behind, spinning or waiting.
#   terminal_gone.sh PROGRAM CASE
# CASE: server (the whole terminal server is killed), pane-nohup (the pane is killed while
# the program runs with SIGHUP ignored, so only the lost terminal itself can end it).
set -euo pipefail
program=$1 case=$2
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/watch.sh"

e2e_start
case $case in
server)
  e2e_launch
  e2e_reach_scan
  tmx kill-server
  ;;
pane-nohup)
  e2e_launch E2E_IGNORE_HUP=1
  e2e_reach_scan
  grep -q '^SigIgn:.*[13579bdf]$' "/proc/$E2E_PID/status" || fail "SIGHUP is not ignored"
  tmx kill-pane -t "$E2E_SESSION"
  ;;
esac
e2e_wait_gone 5
echo "ok ($case: ended in ${E2E_TOOK} ms)"
