#!/usr/bin/env bash
# kestrawl-diag's command line: --help and --version answer and end with 0, anything else
# is one line on stderr and status 2. None of these gets as far as the ports.
set -uo pipefail
program=$1 version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$("$program" --help) || fail "--help did not end with 0"
grep -q '^Usage: kestrawl-diag \[--help\] \[--version\]$' <<<"$out" || fail "no usage: $out"
out=$("$program" --version) || fail "--version did not end with 0"
[[ $out == "kestrawl-diag $version" ]] || fail "version is '$out'"

for args in "--bogus" "-x" "--help=yes" "extra" "-- extra"; do
  # shellcheck disable=SC2086
  err=$("$program" $args 2>&1 >/dev/null </dev/null)
  status=$?
  [[ $status == 2 ]] || fail "'$args' ended with $status"
  [[ $(wc -l <<<"$err") == 1 && $err == "kestrawl-diag: "*"; try 'kestrawl-diag --help'" ]] ||
    fail "'$args' said '$err'"
done
echo "ok"
