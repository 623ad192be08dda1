#!/usr/bin/env bash
# A recording as the tools people open data with read it: sqlite3's CSV import (every
# column named in a query as it stands, every field kept as written, the volts usable as
# numbers) and a spreadsheet's round trip through gnumeric's ssconvert, CSV to XLSX to CSV
# (every hexadecimal field unchanged, the rest the same values). Skipped where the tool is
# not installed.
set -uo pipefail
client=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() {
  echo "SKIP: $1 is not installed (apt-get install $2)"
  [[ -z ${KESTRAWL_SKIP_LOG:-} ]] ||
    echo "$(basename "$0") $client skipped: $1 is not installed (apt-get install $2)" >>"$KESTRAWL_SKIP_LOG"
  exit 77
}

# Bytes that a spreadsheet once took for numbers: 0E03 (scientific notation), 07, 6E00.
# The card's label in every row, as a serial number is: SN-1004.
"$program" --cycles 2 --range c --channel-tag --label SN-1004 --record "$work/card.csv" 2>/dev/null ||
  fail "recording failed"
columns=$(head -1 "$work/card.csv" | tr -d '\r')

case $client in
sqlite3)
  command -v sqlite3 >/dev/null || skip sqlite3 sqlite3
  sqlite3 "$work/r.db" ".import --csv $work/card.csv r" || fail "sqlite3 could not import it"
  # Every column named bare in a query: no name is one of SQL's keywords.
  sqlite3 "$work/r.db" "select $columns from r limit 1" >/dev/null ||
    fail "a column name is not usable as it stands: $columns"
  # Every field as the file has it (listed bare: no field holds a comma or a quote).
  sqlite3 -list -separator , -header "$work/r.db" "select * from r" | tr -d '\r' >"$work/back.csv"
  tr -d '\r' <"$work/card.csv" | cmp -s - "$work/back.csv" ||
    fail "sqlite3 gave back other fields: $(tr -d '\r' <"$work/card.csv" | diff - "$work/back.csv" | head -4)"
  answer=$(sqlite3 "$work/r.db" "select count(*), count(distinct run_id), min(base), max(base),
    sum(reading_hex like '0x%'), round(avg(volts), 1), sum(clipped),
    count(distinct card_label), min(card_label)
    from r where byte_order = 'manual' and channel between 20 and 27")
  # Channels 20-27 of range c (+-2.5 V) stand at -0.7 to +0.7 V, none clipped; one card.
  [[ $answer == "16|1|0x200|0x200|16|0.0|0|1|SN-1004" ]] || fail "sqlite3 answered: $answer"
  ;;
ssconvert)
  command -v ssconvert >/dev/null || skip ssconvert gnumeric
  export HOME=$work  # its settings go here, not to the user's
  ssconvert "$work/card.csv" "$work/card.xlsx" >/dev/null 2>&1 || fail "ssconvert: CSV to XLSX failed"
  ssconvert "$work/card.xlsx" "$work/back.csv" >/dev/null 2>&1 || fail "ssconvert: XLSX to CSV failed"
  [[ $(wc -l <"$work/back.csv") == $(wc -l <"$work/card.csv") ]] || fail "the round trip lost rows"
  # The fields, row by row: the hexadecimal ones and the text and whole numbers unchanged,
  # the seconds and volts the same numbers, the time of day the same instant.
  tr -d '\r' <"$work/card.csv" | paste -d '|' - "$work/back.csv" | awk -F'|' '
    NR == 1 { if ($1 != $2) { print "header: " $2; bad = 1 }; next }
    {
      n = split($1, a, ","); m = split($2, b, ",")
      if (n != 17 || m != 17) { print "line " NR ": " m " fields"; bad = 1; next }
      for (i = 2; i <= 17; i++) {
        if (i == 3 || i == 15) {
          d = a[i] - b[i]
          if (d > 0.000005 || d < -0.000005) { print "line " NR " field " i ": " a[i] " became " b[i]; bad = 1 }
        } else if (a[i] != b[i]) { print "line " NR " field " i ": " a[i] " became " b[i]; bad = 1 }
      }
      t = a[1]; u = b[1]
      gsub(/[^0-9]/, "", t); gsub(/[^0-9]/, "", u)
      while (length(u) < length(t)) u = u "0"  # whole seconds lose their .000
      if (t != u) { print "line " NR ": time " a[1] " became " b[1]; bad = 1 }
      if (bad) exit 1
    }
    END { exit bad }' || fail "the spreadsheet's round trip changed the recording"
  ;;
*)
  fail "unknown client $client"
  ;;
esac
echo ok
