#!/usr/bin/env bash
# kestrawl-diag started by an unprivileged user in a real terminal: before the dialogue it
# says in one line which ports it cannot have and why, ends with status 1, and leaves the
# terminal as it was. No port is touched: the program never gets the right to one.
set -euo pipefail
program=$1
. "$(dirname "$0")/lib.sh"

work=$(mktemp -d)
trap '[[ $BASHPID != "$$" ]] || { e2e_cleanup; rm -rf "$work"; }' EXIT
chmod 755 "$work"
cp "$program" "$work/kestrawl-diag"
run=()
if [[ $(id -u) == 0 ]]; then
  run=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all)
fi

# The cause the kernel gives this user: asking to give up ports nobody granted is harmless
# and answers ENOSYS where the kernel has no port I/O at all (173 is ioperm on x86-64).
cause='(permission denied; run it as root or give it the capability: sudo setcap cap_sys_rawio\+ep [^ ]*kestrawl-diag|this kernel has no port I/O \(built without x86 CONFIG_X86_IOPL_IOPERM\); boot a kernel with it, or run kestrawl-diag-sim, the same program on a simulated card)'
if command -v perl >/dev/null && [[ $(uname -m) == x86_64 ]]; then
  case $("${run[@]}" perl -e 'print syscall(173, 0x100, 756, 0) == 0 ? 0 : $! + 0') in
    0) cause='permission denied; run it as root or give it the capability: sudo setcap cap_sys_rawio\+ep '"$work"'/kestrawl-diag' ;;
    38) cause='this kernel has no port I/O \(built without x86 CONFIG_X86_IOPL_IOPERM\); boot a kernel with it, or run kestrawl-diag-sim, the same program on a simulated card' ;;
  esac
fi

e2e_start
e2e_type "stty -g > $work/before; ${run[*]} $work/kestrawl-diag; echo \"status=\$?\"; stty -g > $work/after" Enter
e2e_wait_for 'status=' 10
sleep 0.3
joined=$(tmx capture-pane -p -J -t "$E2E_SESSION")
grep -q 'status=1$' <<<"$joined" || fail "exit status is not 1"
grep -q 'Please enter the Base Address' <<<"$joined" && fail "the dialogue was shown"
message=$(grep -A1 -F "$work/kestrawl-diag; echo" <<<"$joined" | sed -n 2p)
grep -Eqx "kestrawl-diag: no access to I/O ports 0x100-0x3F3: $cause" <<<"$message" ||
  fail "not the one line with the cause: '$message'"
grep -A2 -F "$work/kestrawl-diag; echo" <<<"$joined" | sed -n 3p | grep -qx 'status=1' ||
  fail "more than one line on the terminal"
cmp -s "$work/before" "$work/after" || fail "terminal modes changed"
echo "ok"
