#!/usr/bin/env bash
# kestrawl-diag's command line: --help and --version answer and end with 0, anything else
# is one line on stderr and status 2. None of these gets as far as the ports.
set -uo pipefail
program=$1 version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$("$program" --help) || fail "--help did not end with 0"
grep -q '^Usage: kestrawl-diag \[OPTION\]\.\.\.$' <<<"$out" || fail "no usage: $out"
out=$("$program" --version) || fail "--version did not end with 0"
[[ $out == "kestrawl-diag $version" ]] || fail "version is '$out'"

# The options of readings as data refuse what the dialogue would refuse, and combinations
# that make no sense.
for args in "--bogus" "-x" "--help=yes" "extra" "-- extra" "--cycles 0" "--cycles 2 --base 50" \
  "--cycles 2 --base 3F4" "--cycles 2 --base xyz" "--cycles 1 --range j" "--base 300" \
  "--range b" "--append" "--check" "--summary-only --record f" "--record"; do
  # shellcheck disable=SC2086
  err=$("$program" $args 2>&1 >/dev/null </dev/null)
  status=$?
  [[ $status == 2 ]] || fail "'$args' ended with $status"
  [[ $(wc -l <<<"$err") == 1 && $err == "kestrawl-diag: "*"; try 'kestrawl-diag --help'" ]] ||
    fail "'$args' said '$err'"
done
echo "ok"
