#!/usr/bin/env bash
# Runs a program in the foreground of this terminal, as a user would, and leaves in DIR what
# a test wants to know about the run: the program's pid, its exit status as the shell
# reports it (128 + n after signal n), and `stty -g` before and after.
#   run_watched.sh DIR PROGRAM [ARGS...]
# With E2E_IGNORE_HUP=1 the program starts with SIGHUP ignored, as under nohup.
dir=$1
shift
# Ctrl-C typed reaches this script too: it waits for the program and writes the status.
trap 'true' INT
stty -g >"$dir/stty-before"
(
  [[ ${E2E_IGNORE_HUP:-} == 1 ]] && trap '' HUP
  echo "$BASHPID" >"$dir/pid"
  exec "$@"
)
status=$?
echo "$status" >"$dir/status"
stty -g >"$dir/stty-after"
echo "status=$status"
