#!/usr/bin/env bash
# A recording as the tools people open data with read it: sqlite3's CSV import (every
# column named in a query as it stands, every field kept as written, the volts usable as
# numbers) and a spreadsheet's round trip through gnumeric's ssconvert, CSV to XLSX to CSV
# (every hexadecimal field unchanged, the rest the same values). And what pandas, gnumeric,
# R and LibreOffice Calc write back, read as the README says to read it: replayed with the
# recording's own verdict and drawn as a page. Skipped where the tool is not installed.
set -uo pipefail
client=$1
program=$2
work=$(mktemp -d)
# This shell's alone: a background child killed before it execs runs the EXIT trap too.
trap '[[ $BASHPID != "$$" ]] || rm -rf "$work"' EXIT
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

# Two runs, of two cycles and one, in one recording: what a tool writes back.
two_runs() {
  cp "$work/card.csv" "$work/runs.csv"
  "$program" --cycles 1 --range c --channel-tag --label SN-1004 --append --record "$work/runs.csv" \
    2>/dev/null ||
    fail "--append failed"
}

# What a tool wrote back is read as the recording was: replayed, with the same verdict, and
# drawn as a page.
replays() {
  local file=$1 tool=$2 want got
  want=$("$program" --replay "$work/runs.csv" --cycles 3 --summary-only 2>&1 | head -1)
  got=$("$program" --replay "$file" --cycles 3 --summary-only 2>&1 | head -1)
  [[ $got == "$want" ]] || fail "$tool: what it wrote back is read otherwise: $got"
  "${program%-sim}-report" "$file" -o "$work/page.html" 2>"$work/err" ||
    fail "$tool: the page refused it: $(cat "$work/err")"
}

# Refused (status 2) with one line that holds `text`.
refused_saying() {
  "$program" --replay "$1" --cycles 1 >/dev/null 2>"$work/err"
  local got=$?
  [[ $got == 2 ]] && grep -qF -- "$2" "$work/err" || fail "$1: status $got: $(cat "$work/err")"
}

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
  # The README's table, made first to give the numbers their types: the import fills it
  # without a word, and the numbers are numbers.
  sqlite3 "$work/typed.db" >"$work/out" 2>&1 <<SQL || fail "sqlite3: the README's import failed: $(cat "$work/out")"
create table r (time_utc text, run_id text, seconds real, scan_cycle integer,
  range_code integer, range_name text, byte_order text, channel integer, byte_0 text,
  byte_1 text, word text, reading_hex text, reading integer, base text, volts real,
  clipped integer, card_label text);
.import --csv --skip 1 $work/card.csv r
SQL
  [[ ! -s $work/out ]] || fail "sqlite3 said, importing as the README does: $(head -3 "$work/out")"
  answer=$(sqlite3 "$work/typed.db" "select typeof(volts), typeof(channel), max(channel),
    min(card_label), min(byte_0) from r")
  [[ $answer == "real|integer|47|SN-1004|0x"* ]] || fail "sqlite3 typed it: $answer"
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
pandas)
  /usr/bin/python3 -c 'import pandas' 2>/dev/null ||
    skip "pandas for /usr/bin/python3" python3-pandas
  two_runs
  # The README's line; the hex fields stay text, the time of day a UTC time.
  /usr/bin/python3 - "$work/runs.csv" "$work/back.csv" "$work/labelled.csv" <<'PY' || fail "pandas: the read or the checks failed"
import sys
import pandas as pd
r = pd.read_csv(sys.argv[1], parse_dates=["time_utc"])
assert str(r.time_utc.dtype) == "datetime64[ns, UTC]", r.time_utc.dtype
for column in ("byte_0", "byte_1", "word", "reading_hex", "base"):
    assert r[column].dtype == object and r[column][0].startswith("0x"), column
assert r.range_name[0] == "\u00b12.5V", r.range_name[0]
r.to_csv(sys.argv[2], index=False)
r.to_csv(sys.argv[3])
PY
  replays "$work/back.csv" pandas
  refused_saying "$work/labelled.csv" "index=False"
  ;;
ssconvert-csv)
  command -v ssconvert >/dev/null || skip ssconvert gnumeric
  export HOME=$work
  two_runs
  ssconvert "$work/runs.csv" "$work/back.csv" >/dev/null 2>&1 || fail "ssconvert: CSV to CSV failed"
  grep -q '^"[0-9]\{4\}/[0-9][0-9]/[0-9][0-9] ' "$work/back.csv" || fail "gnumeric wrote its times otherwise: $(sed -n 2p "$work/back.csv")"
  replays "$work/back.csv" gnumeric
  ;;
R)
  command -v Rscript >/dev/null || skip Rscript r-base-core
  two_runs
  # The README's line, in a UTF-8 locale: the hex fields as text, not numbers.
  LC_ALL=C.UTF-8 Rscript - "$work/runs.csv" "$work/back.csv" "$work/labelled.csv" <<'RS' >"$work/r.out" 2>&1 ||
args <- commandArgs(trailingOnly = TRUE)
r <- read.csv(args[1], colClasses = c(byte_0 = "character", byte_1 = "character",
  word = "character", reading_hex = "character", base = "character"), encoding = "UTF-8")
stopifnot(r$base[1] == "0x200", all(grepl("^0x", r$byte_0)), r$range_name[1] == "\u00b12.5V")
stopifnot(is.numeric(read.csv(args[1])$base))  # without colClasses: 0x200 became 512
r$time_utc <- as.POSIXct(r$time_utc, format = "%Y-%m-%dT%H:%M:%OSZ", tz = "UTC")
stopifnot(!anyNA(r$time_utc))
options(digits.secs = 3)
write.csv(r, args[2], row.names = FALSE)
write.csv(r, args[3])
RS
    fail "R: $(cat "$work/r.out")"
  replays "$work/back.csv" R
  refused_saying "$work/labelled.csv" "row.names = FALSE"
  ;;
libreoffice)
  command -v soffice >/dev/null || skip soffice libreoffice-calc-nogui
  export HOME=$work
  two_runs
  # The README's import: UTF-8 (76), the hex columns (9 to 12, 14) as text (2).
  local_import="CSV:44,34,76,1,9/2/10/2/11/2/12/2/14/2"
  timeout 120 soffice --headless --infilter="$local_import" --convert-to xlsx --outdir "$work/lo" \
    "$work/runs.csv" >/dev/null 2>&1 || fail "LibreOffice: CSV to XLSX failed"
  timeout 120 soffice --headless --convert-to "csv:Text - txt - csv (StarCalc):44,34,76,1" \
    --outdir "$work/lo/back" "$work/lo/runs.xlsx" >/dev/null 2>&1 || fail "LibreOffice: XLSX to CSV failed"
  grep -q '±2.5V' "$work/lo/back/runs.csv" || fail "LibreOffice lost the range's name: $(sed -n 2p "$work/lo/back/runs.csv")"
  replays "$work/lo/back/runs.csv" LibreOffice
  # Saved in Western Europe (Windows-1252, its set 1), as its Save As offers first: refused,
  # naming the encoding rather than the range's name.
  timeout 120 soffice --headless --convert-to "csv:Text - txt - csv (StarCalc):44,34,1,1" \
    --outdir "$work/lo/latin" "$work/lo/runs.xlsx" >/dev/null 2>&1 || fail "LibreOffice: XLSX to Latin-1 CSV failed"
  refused_saying "$work/lo/latin/runs.csv" "is not UTF-8: the file was saved in another encoding, such as Latin-1"
  ;;
*)
  fail "unknown client $client"
  ;;
esac
echo ok
