#!/usr/bin/env bash
# Run by ctest after the tests: CTest shows nothing of what a skipped test printed, so the
# reason each one gave on a line of its own ("SKIP: no qemu-system-x86_64 ...") is repeated
# here, after the summary.
#
# Usage: skipped.sh BUILD-DIRECTORY
log=$1/Testing/Temporary/LastTest.log
[[ -f $log ]] || exit 0
awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 } /^SKIP: / { print name ": " $0 }' "$log"
