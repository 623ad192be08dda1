#!/usr/bin/env bash
# Without a terminal on standard input and output the program says so in one line on
# standard error and ends with status 1, writing nothing to standard output: no escape
# sequence reaches a file or pipe. Started from a terminal with only its output redirected,
# it leaves that terminal's modes as they were.
set -euo pipefail
program=$1
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/watch.sh"

out=$E2E_DIR/out err=$E2E_DIR/err

expect_refusal() {
  local what=$1 status=$2
  ((status == 1)) || fail "$what: exit status $status, not 1"
  [[ ! -s $out ]] || fail "$what: wrote to standard output: $(od -c "$out" | head -3)"
  (($(wc -l <"$err") == 1)) || fail "$what: not one line on standard error: $(cat "$err")"
  grep -q 'needs an interactive terminal' "$err" || fail "$what: says $(cat "$err")"
}

status=0
"$program" </dev/null >"$out" 2>"$err" || status=$?
expect_refusal "input from /dev/null, output to a file" "$status"

set +e
echo abc | "$program" 2>"$err" | cat >"$out"
status=${PIPESTATUS[1]}
set -e
expect_refusal "input and output pipes" "$status"

e2e_start
e2e_type "stty -g >$E2E_DIR/before; $program >$out 2>$err; echo \"status=\$?\"; stty -g >$E2E_DIR/after" Enter
e2e_wait_for '^status=1$' 5
sleep 0.2
expect_refusal "input from the terminal, output to a file" 1
cmp -s "$E2E_DIR/before" "$E2E_DIR/after" || fail "terminal modes changed"
echo "ok"
