#!/usr/bin/env bash
# A signal ends the program at once from any state, with the terminal's modes as before and
# the signal's own exit status.
#   signals.sh PROGRAM STATE HOW
# STATE: scan (in the middle of the one-second pause), dialogue (during the base-address
# entry), intro (while the introduction waits for its key), stalled (scanning, with the
# terminal's output stopped, as by Scroll Lock or flow control, so that the program's next
# write never returns). HOW: INT, TERM, HUP, or any other signal that ends a process (QUIT,
# USR1, PIPE, ...) sent with kill, or ctrl-c (typed).
set -euo pipefail
program=$1 state=$2 how=$3
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/watch.sh"

declare -A status=([INT]=130 [ctrl-c]=130 [TERM]=143 [HUP]=129 [QUIT]=131 [USR1]=138
  [PIPE]=141)

# Stops or restarts the output of the terminal the program writes to, from outside it.
flow() {
  perl -MPOSIX -e 'open(my $t, "+<", $ARGV[0]) or die "$ARGV[0]: $!\n";
    POSIX::tcflow(fileno($t), $ARGV[1] eq "off" ? POSIX::TCOOFF() : POSIX::TCOON()) or die "tcflow: $!\n"' \
    "$tty" "$1"
}

e2e_start
e2e_launch
case $state in
scan)
  e2e_reach_scan
  e2e_into_pause g '±0.625V'
  ;;
dialogue)
  e2e_reach_dialogue
  e2e_type 3 0
  e2e_wait_for '>30' 5
  ;;
intro)
  e2e_reach_dialogue
  e2e_type Enter
  e2e_wait_for "$E2E_INTRO" 5
  ;;
stalled)
  e2e_reach_scan
  tty=$(readlink "/proc/$E2E_PID/fd/1")
  flow off
  # Past the one-second pause: the next rows are waiting to be written.
  sleep 1.3
  ;;
esac

if [[ $how == ctrl-c ]]; then
  e2e_type C-c
else
  kill -s "$how" "$E2E_PID"
fi
e2e_wait_gone 5
[[ $state == stalled ]] && flow on
((E2E_TOOK < 500)) || fail "it took ${E2E_TOOK} ms to end"
e2e_expect_ending "${status[$how]}"
echo "ok ($state, $how: ended in ${E2E_TOOK} ms)"
