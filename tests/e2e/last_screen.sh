#!/usr/bin/env bash
# The last screen is kept: after ESC, or an ending signal, the program leaves the cursor at
# the start of a new line below channel 47's row, so what the shell and the verdict write
# after it starts there, and channel 47's row stays whole above it (the terminal scrolls it
# up when the screen is its last row).
#   last_screen.sh PROGRAM CASE
# CASE: esc (the verdict's first line after the screen), label (that line made longer than
# the terminal by a label, said whole in its wrapped lines), record (the whole verdict after
# it), TERM (a signal), tall (a terminal of 60 rows, where nothing scrolls).
set -euo pipefail
program=$1 case=$2
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/watch.sh"

ROW='[0-9A-F]{2} [0-9A-F]{2} [0-9A-F]{4} [0-9A-F]{4}'
height=50
[[ $case == tall ]] && height=60
e2e_start 80 "$height"
args=()
[[ $case == record ]] && args=(--record "$E2E_DIR/readings.csv")
label=bench-left-rack-3-SN-1004
[[ $case == label ]] && args=(--label "$label")
program="$program ${args[*]}" e2e_launch
e2e_reach_scan
e2e_wait_for "^47 $ROW +47 $ROW\$" 5
case $case in
TERM)
  kill -TERM "$E2E_PID"
  want=143
  ;;
*)
  e2e_type Escape
  want=0
  ;;
esac
e2e_wait_gone 5
e2e_expect_ending "$want"
# run_watched.sh says the status once the program is gone; the shell's prompt follows.
e2e_wait_for "^status=$want\$" 5
e2e_wait_for '^\$ ?$' 5

mapfile -t lines < <(screen)
last=-1
for i in "${!lines[@]}"; do
  [[ ${lines[i]} =~ ^47\  ]] && last=$i
done
((last >= 0)) || fail "channel 47's row is gone"
[[ ${lines[last]} =~ ^47\ $ROW\ +47\ $ROW$ ]] || fail "channel 47's row was written over: '${lines[last]}'"
[[ ${lines[last - 1]} =~ ^46\ $ROW\ +46\ $ROW$ ]] || fail "channel 46's row is not above 47's"
next=${lines[last + 1]:-}
case $case in
record) [[ -n $next && ! $next =~ ^[0-9]{2}\  ]] || fail "the verdict does not follow the screen: '$next'" ;;
# The shell says how a job a signal ended ended (Terminated) before the script's status.
TERM) [[ $next == Terminated* ]] || fail "the shell's output starts at '$next', not on a new line below the screen" ;;
# After ESC, the verdict's first line, whole, and nothing else, then the script's status.
label)
  wrapped=${lines[last + 2]:-}
  [[ $wrapped == "    "[^\ ]* ]] || fail "the verdict's first line is cut after ESC: '$next', then '$wrapped'"
  [[ "$next ${wrapped:4}" =~ ^card\ $label\ at\ 200:\ manual\ byte\ order,\ nothing\ else\ found\ \([0-9]+\ cycles?\)$ ]] ||
    fail "the verdict's first line after ESC: '$next', then '$wrapped'"
  [[ ${lines[last + 3]:-} == "status=$want" ]] || fail "more than the first line after ESC: '${lines[last + 3]:-}'"
  ;;
# After ESC, the verdict's first line, then the script's status.
*)
  [[ $next == "card at 200: manual byte order, nothing else found ("* ]] ||
    fail "the shell's output starts at '$next', not with the verdict on a new line below the screen"
  [[ ${lines[last + 2]:-} == "status=$want" ]] || fail "the verdict's first line is not alone: '${lines[last + 2]:-}'"
  ;;
esac
if [[ $case == tall ]]; then
  ((last == 49)) || fail "the screen moved: channel 47 is on row $((last + 1)) of a 60-row terminal"
else
  ((last < 49)) || fail "channel 47's row was not scrolled up for the lines after it"
fi
echo "ok ($case: channel 47 on row $((last + 1)), then '$next')"
