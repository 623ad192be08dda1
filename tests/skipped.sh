#!/usr/bin/env bash
# CTest shows nothing of what a skipped test printed, so a test that skips also writes its
# reason to the file named by KESTRAWL_SKIP_LOG. ctest runs this before the tests, to
# empty that file, and after them, to show what is in it below the summary.
#
# Usage: skipped.sh --before|--after FILE
set -euo pipefail
case $1 in
  --before) rm -f "$2" ;;
  --after) [[ ! -s $2 ]] || cat "$2" ;;
esac
