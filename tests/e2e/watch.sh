# Helpers for tests that watch the program's process, on top of lib.sh: start it through
# run_watched.sh, find its pid, wait for it to end, and check how it ended.

E2E_DIR=$(mktemp -d)
E2E_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
trap '[[ $BASHPID != "$$" ]] || { e2e_cleanup; rm -rf "$E2E_DIR"; }' EXIT

E2E_HEADER='CH \+0 \+1 raw  >>4'
E2E_PROMPT='Please enter the Base Address for your card \(in hex\)'
E2E_INTRO='Press any key to start'

# Types the command that starts the program (with any environment assignments before it)
# and waits until it runs.
e2e_launch() {
  e2e_type "$* $E2E_HERE/run_watched.sh $E2E_DIR $program" Enter
  local i
  for ((i = 0; i < 100; i++)); do
    [[ -s $E2E_DIR/pid ]] && E2E_PID=$(<"$E2E_DIR/pid") && return 0
    sleep 0.1
  done
  fail "the program did not start"
}

# The process has ended: gone, or a zombie its parent has not reaped yet.
e2e_gone() {
  [[ ! -e /proc/$1 ]] || grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null
}

# Waits for the program to end; fails after `seconds`. Sets E2E_TOOK to the milliseconds
# it took.
e2e_wait_gone() {
  local seconds=$1 start i
  start=$(date +%s%N)
  for ((i = 0; i < seconds * 100; i++)); do
    if e2e_gone "$E2E_PID"; then
      E2E_TOOK=$((($(date +%s%N) - start) / 1000000))
      return 0
    fi
    sleep 0.01
  done
  fail "the program still runs ${seconds}s later"
}

e2e_expect_alive() {
  e2e_gone "$E2E_PID" && fail "the program ended: $*"
  return 0
}

# The program's exit status as the shell reported it, and the terminal's modes unchanged.
e2e_expect_ending() {
  local want=$1 i
  for ((i = 0; i < 50; i++)); do
    [[ -s $E2E_DIR/stty-after ]] && break
    sleep 0.1
  done
  [[ -s $E2E_DIR/status ]] || fail "no exit status recorded"
  [[ $(<"$E2E_DIR/status") == "$want" ]] || fail "exit status $(<"$E2E_DIR/status"), not $want"
  cmp -s "$E2E_DIR/stty-before" "$E2E_DIR/stty-after" || fail "terminal modes changed"
}

# Goes through the start-up dialogue, where there is one, until the scan shows its tables.
e2e_reach_scan() {
  local i answered=0 started=0 text
  for ((i = 0; i < 150; i++)); do
    text=$(screen)
    grep -Eq -- "$E2E_HEADER" <<<"$text" && return 0
    if ((!answered)) && grep -Eq -- "$E2E_PROMPT" <<<"$text"; then
      e2e_type Enter
      answered=1
    elif ((!started)) && grep -Eq -- "$E2E_INTRO" <<<"$text"; then
      e2e_type Space
      started=1
    fi
    sleep 0.1
  done
  fail "the scan did not start"
}

# Waits for the base-address prompt.
e2e_reach_dialogue() {
  local i text
  for ((i = 0; i < 100; i++)); do
    text=$(screen)
    grep -Eq -- "$E2E_PROMPT" <<<"$text" && return 0
    grep -Eq -- "$E2E_HEADER" <<<"$text" && fail "the scan started without the dialogue"
    sleep 0.1
  done
  fail "the dialogue did not appear"
}

# Puts the test a moment into the scan's one-second pause: a range key acts right after a
# pause, the tables take about a tenth of a second, then the next pause begins.
e2e_into_pause() {
  local key=$1 now=$2
  e2e_type "$key"
  e2e_wait_for "Now:$now" 5
  sleep 0.3
}

# Every channel's readings stand where the full screen puts them, each whole in itself: the
# channel its row's, the word its two bytes in the table's order, the reading the word's
# first three digits. A digit drawn in a wrong cell breaks one of these.
e2e_expect_tables() {
  local bad
  bad=$(screen | awk '
    function whole(t, ch, manual,  f, n) {
      n = split(t, f, " ")
      if (n != 5 || f[1] != ch || length(f[2]) != 2 || length(f[3]) != 2) return 0
      if (f[4] != (manual ? f[3] f[2] : f[2] f[3])) return 0
      return f[5] == "0" substr(f[4], 1, 3) && t ~ /^[0-9A-F ]+$/
    }
    NR >= 3 && NR <= 50 {
      ch = sprintf("%02d", NR - 3)
      if (!whole(substr($0, 1, 18), ch, 0) || !whole(substr($0, 40, 18), ch, 1)) print NR ": " $0
    }')
  [[ -z $bad ]] || fail "rows not as drawn: $bad"
}
