# Checks a recording of the card in the virtual PC against what the card's inputs and
# faults give, reading for reading: for each row the code of its channel's input on its
# range (clamped at the range's ends, full scale for an open input), left-justified in the
# word with the channel's tag if the card tags, its two bytes in the card's order with the
# stuck lines forced, and the word and reading the row's byte order makes of them. Rows
# are the card's conversions in order, which the loose contact of a flaky input counts.
#
# awk -v inputs=VOLTS-FILE -v swapped=0|1 -v stuck_high=N -v stuck_low=N -v dead=LIST \
#     -v tag=0|1 -v flaky_channel=N -v flaky_every=N -v base=0x200 -f check_readings.awk CSV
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
  rows++
  channel = $8 + 0
  is_open = channel in open
  if (flaky_every > 0 && channel == flaky_channel && ++flaky_seen % flaky_every == 0) is_open = 1
  code = is_open ? 4095 : code_of(uv[channel], $5 + 0)
  word = code * 16 + (tag ? channel % 16 : 0)
  high = int(word / 256)
  lowbyte = word % 256
  b0 = swapped ? high : lowbyte
  b1 = swapped ? lowbyte : high
  b0 = bit_clear(bit_or(b0, stuck_high % 256), stuck_low % 256)
  b1 = bit_clear(bit_or(b1, int(stuck_high / 256)), int(stuck_low / 256))
  w = $7 == "manual" ? b1 * 256 + b0 : b0 * 256 + b1
  want = sprintf("0x%02X,0x%02X,0x%04X,0x%04X,%d,%s", b0, b1, w, int(w / 16), int(w / 16), base)
  got = $9 "," $10 "," $11 "," $12 "," $13 "," $14
  if (got != want) {
    if (++wrong <= 10) print "row " NR " (cycle " $4 ", range " $5 ", " $7 ", channel " channel "): " got ", not " want
  }
}
END {
  if (n != 48) exit 1
  print "checked " rows + 0 " readings, " wrong + 0 " wrong"
  exit (wrong > 0 || rows == 0)
}
