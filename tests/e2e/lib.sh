# Helpers for end-to-end tests: the program runs in a real terminal inside a private tmux
# server, 80 x 50, and is driven with send-keys and read with capture-pane.

# Without tmux there is no terminal to run the program in: skipped (77), saying why.
if ! command -v tmux >/dev/null; then
  echo "SKIP: tmux is not installed (apt-get install tmux)"
  [[ -z ${KESTRAWL_SKIP_LOG:-} ]] ||
    echo "$(basename "$0") skipped: tmux is not installed (apt-get install tmux)" >>"$KESTRAWL_SKIP_LOG"
  exit 77
fi

E2E_SOCKET="kestrawl-e2e-$$"
E2E_SESSION=main

tmx() { tmux -L "$E2E_SOCKET" "$@"; }

# This shell's alone: a background child killed before it execs runs the EXIT trap too.
e2e_cleanup() {
  [[ $BASHPID == "$$" ]] || return 0
  tmx kill-server >/dev/null 2>&1 || true
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  tmx capture-pane -p -t "$E2E_SESSION" >&2 2>/dev/null || true
  exit 1
}

# Starts a shell in an 80 x 50 terminal; the test types its commands into it. E2E_TERM and
# E2E_LANG choose another terminal type or locale.
e2e_start() {
  local width=${1:-80} height=${2:-50}
  tmx -f /dev/null new-session -d -s "$E2E_SESSION" -x "$width" -y "$height" \
    "env -i PATH=/usr/bin:/bin HOME=/tmp TERM=${E2E_TERM:-xterm-256color} LANG=${E2E_LANG:-C.UTF-8} PS1='$ ' bash --norc --noprofile"
  tmx set-option -t "$E2E_SESSION" status off
  tmx resize-window -t "$E2E_SESSION" -x "$width" -y "$height" 2>/dev/null || true
  e2e_wait_for '^\$' 10
}

screen() { tmx capture-pane -p -t "$E2E_SESSION"; }

# Waits until the screen matches an extended regular expression.
e2e_wait_for() {
  local pattern=$1 seconds=${2:-10} i
  for ((i = 0; i < seconds * 10; i++)); do
    screen | grep -Eq -- "$pattern" && return 0
    sleep 0.1
  done
  fail "waited ${seconds}s for /$pattern/"
}

e2e_type() { tmx send-keys -t "$E2E_SESSION" "$@"; }
