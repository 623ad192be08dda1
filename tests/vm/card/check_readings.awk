# Checks a recording of the card in the virtual PC against what the card's inputs and
# faults give, reading for reading, in the scan's own order rather than as the rows say:
# each cycle in turn, its high-first table (channels 0 to 47, a row each) and then its
# manual one; for each row the code of that channel's input on the run's range (clamped at
# the range's ends, full scale for an open input), left-justified in the word with the
# channel's tag if the card tags, its two bytes in the card's order with the stuck lines
# forced, and the word and reading that table's byte order makes of them. A row whose
# cycle, range, byte order or channel is not the one the scan was at is wrong too. Rows are
# the card's conversions in order, which the loose contact of a flaky input counts.
#
# awk -v inputs=VOLTS-FILE -v range=CODE|-1 -v swapped=0|1 -v stuck_high=N -v stuck_low=N \
#     -v dead=LIST -v tag=0|1 -v flaky_channel=N -v flaky_every=N -v base=0x200 \
#     -f check_readings.awk CSV
# A range of -1 is a run whose range changes with a key: each row's own is taken.
# Prints each row that differs and a closing "checked N readings"; exit status 1 on any
# difference or on no rows.
BEGIN {
  FS = ","
  # Each range's low end and span, in microvolts.
  split("-5000000 0 -2500000 0 -1250000 0 -625000 0 -10000000", low, " ")
  split("10000000 10000000 5000000 5000000 2500000 2500000 1250000 1250000 20000000", span, " ")
  n = 0
  while ((getline line < inputs) > 0) {
    sub(/#.*/, "", line)
    gsub(/[ \t\r]/, "", line)
    if (line != "") uv[n++] = sprintf("%.0f", line * 1000000) + 0
  }
  if (n != 48) { print "the inputs file has " n " inputs, not 48"; exit 1 }
  count = split(dead, items, ",")
  for (i = 1; i <= count; i++) {
    if (split(items[i], ends, "-") == 1) ends[2] = ends[1]
    for (c = ends[1] + 0; c <= ends[2] + 0; c++) open[c] = 1
  }
  flaky_seen = 0
}

function bit_or(a, b,   r, v) {
  r = 0
  for (v = 1; v < 256; v *= 2) if (int(a / v) % 2 || int(b / v) % 2) r += v
  return r
}

function bit_clear(a, b,   r, v) {
  r = 0
  for (v = 1; v < 256; v *= 2) if (int(a / v) % 2 && !(int(b / v) % 2)) r += v
  return r
}

function code_of(u, range,   c) {
  if (u <= low[range + 1]) return 0
  c = int((u - low[range + 1]) * 4096 / span[range + 1])
  return c > 4095 ? 4095 : c
}

$1 == "time_utc" { next }
{
  sub(/\r$/, "")
  at = rows++
  if (at == 0) first_cycle = $4 + 0
  cycle = first_cycle + int(at / 96)
  order = at % 96 < 48 ? "high-first" : "manual"
  channel = at % 48
  on = range >= 0 ? range : $5 + 0
  where = $4 "," $5 "," $7 "," $8
  if (where != cycle "," on "," order "," channel) {
    if (++wrong <= 10) print "row " NR ": cycle, range, order and channel " where ", not " cycle "," on "," order "," channel
    next
  }
  is_open = channel in open
  if (flaky_every > 0 && channel == flaky_channel && ++flaky_seen % flaky_every == 0) is_open = 1
  code = is_open ? 4095 : code_of(uv[channel], on)
  word = code * 16 + (tag ? channel % 16 : 0)
  high = int(word / 256)
  lowbyte = word % 256
  b0 = swapped ? high : lowbyte
  b1 = swapped ? lowbyte : high
  b0 = bit_clear(bit_or(b0, stuck_high % 256), stuck_low % 256)
  b1 = bit_clear(bit_or(b1, int(stuck_high / 256)), int(stuck_low / 256))
  w = order == "manual" ? b1 * 256 + b0 : b0 * 256 + b1
  want = sprintf("0x%02X,0x%02X,0x%04X,0x%04X,%d,%s", b0, b1, w, int(w / 16), int(w / 16), base)
  got = $9 "," $10 "," $11 "," $12 "," $13 "," $14
  if (got != want) {
    if (++wrong <= 10) print "row " NR " (cycle " cycle ", range " on ", " order ", channel " channel "): " got ", not " want
  }
}
END {
  if (n != 48) exit 1
  print "checked " rows + 0 " readings, " wrong + 0 " wrong"
  exit (wrong > 0 || rows == 0)
}
