#!/usr/bin/env bash
# kestrawl-diag on modelled cards in a virtual PC: QEMU is built from Debian's source with
# a card device of our own (card/kestrawl_card.c), and Debian's kernel boots with ten of
# those cards on the ISA bus, each at its own base with its own inputs and faults. In the
# guest the program scans every card without a terminal (--cycles, --record, --check,
# --verdict-json, as sudo starts it), every range on two of them; then on the serial console, as a member of
# the group kestrawl under the capability, it shows the first card through the dialogue,
# the scan, a range key and ESC. On the host every reading of every recording is checked
# against the code the card's inputs and faults give, the verdicts (the text, the status
# and the JSON document, read by Python's json and by jq) against the card's faults, and
# the simulator, given the same inputs and faults, must record the same readings and
# verdict run for run. Each card logs every access a card following its protocol would not
# expect and the shortest time from a start to a read of its data: none, and no less than
# 0.95 ms, or the program does not keep the protocol.
#
# Usage: card_run.sh STATIC-PROGRAM CACHE-DIRECTORY SIMULATOR
set -euo pipefail
program=$1 cache=$2 simulator=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/lib.sh"
. "$here/lib.sh"
started=$(date +%s)

skip() { vm_skip vm_card "$1"; }

for tool in busybox:busybox-static setcap:libcap2-bin jq:jq; do
  command -v "${tool%%:*}" >/dev/null || skip "no ${tool%%:*} (apt-get install ${tool#*:})"
done
python=/usr/bin/python3
[[ -x $python ]] || skip "no /usr/bin/python3 to read the verdicts' JSON (apt-get install python3)"
[[ -f /usr/share/seabios/bios-256k.bin ]] || skip "no PC BIOS for QEMU (apt-get install seabios)"
[[ -f /usr/share/qemu/linuxboot_dma.bin ]] ||
  skip "no QEMU option ROMs to boot a kernel (apt-get install qemu-system-data)"

# QEMU with the card, built once into the cache (and again when the device changes).
build_status=0
build_output=$("$here/card/build-qemu" "$cache") || build_status=$?
((build_status != 77)) || skip "$(sed -n 's/^SKIP: //p' <<<"$build_output")"
[[ -z $build_output ]] || echo "$build_output"
((build_status == 0)) || exit 1
qemu=$cache/qemu-card/qemu-system-x86_64
built=$(date +%s)

work=$(mktemp -d)
trap 'e2e_cleanup; rm -rf "$work"' EXIT

# The cards, one a line: name, base, inputs, the device's faults (its properties), the
# simulator's options for the same faults ("none": the simulator has no such fault),
# cycles, ranges. "ramp" is the simulated card's own inputs, -4.7 V to 4.7 V in steps of
# 0.2 V; "edges" the ends of every range, just inside and beyond, and code boundaries.
cards=(
  "sound|200|ramp||--noise 0|2|abcdefghi"
  # Powered up on range 4, and run on range i before a: a run that leaves range 0 unwritten
  # reads another range's codes.
  "edges|210|edges|power-up-range=4|none|2|iabcdefgh"
  "swapped|220|ramp|byte-order=swapped|--noise 0 --byte-order swapped|3|a"
  "line3|230|ramp|stuck-high=8|--noise 0 --stuck-bit 3|3|a"
  "line12|240|ramp|stuck-high=4096|--noise 0 --stuck-bit 12|3|a"
  "dead|250|ramp|dead=12|--noise 0 --dead-channel 12|3|a"
  "tag|260|ramp|channel-tag=on|--noise 0 --channel-tag|3|a"
  "damaged|270|ramp|byte-order=swapped,stuck-high=8,dead=12-13|--noise 0 --byte-order swapped --stuck-bit 3 --dead-channel 12 --dead-channel 13|3|a"
  "low10|280|ramp|stuck-low=1024|none|3|a"
  "flaky|290|ramp|flaky-channel=20,flaky-every=5|none|10|a"
)
# The card the console run shows, entered in its dialogue.
console_card="console|2A0|ramp||none|0|ac"

# What each card's verdict says on range a: the --check status, the answer and the byte
# order the JSON document gives (read by jq); the verdict's first line; the document's
# findings, exactly, in order, in check_verdict.py's short form, ";" between them (read by
# Python); and a pattern for each finding after the byte order's on standard error (an
# indented one: said under the one before it). The text names exactly these findings: no
# other unindented line.
verdicts=(
  "sound|0 no_fault_found manual|^card at 200: manual byte order, nothing else found \(2 cycles\)$|"
  # The other byte order alone is a setting or a model, not a fault.
  "swapped|4 setting high-first|^card at 220: high-first byte order, nothing else found \(3 cycles\)$|"
  "line3|3 fault undecided|^card at 230: byte order undecided, 1 other finding below|stuck_line line 3 reads 1, every cycle;+low_bits_spoilt, every cycle|^stuck data line: \+0 bit 3 \(line 3\) reads 1 in every byte|^  with it, the low four bits cannot tell the byte order"
  "line12|3 fault manual|^card at 240: manual byte order, 1 other finding below|stuck_line line 12 reads 1, every cycle|^stuck data line: \+1 bit 4 \(line 12\) reads 1 in every byte"
  "dead|3 fault manual|^card at 250: manual byte order, 1 other finding below|full_scale channels 12, every cycle|^full scale \(FFD to FFF\) on every cycle: channel 12 "
  # A tag is a setting, but on a card without noise, whose low four bits are set in both
  # orders, nothing tells the byte order: undecided, and no fault.
  "tag|5 undecided undecided|^card at 260: byte order undecided, 1 other finding below|channel_tag channels 0-47, every cycle|^channel tag"
  "damaged|3 fault high-first|^card at 270: high-first byte order, 1 other finding below|stuck_line line 3 reads 1, every cycle;+full_scale channels 12-13, every cycle|^stuck data line: \+0 bit 3 \(line 3\)|^  with it, channels 12-13 read full scale"
  "low10|3 fault manual|^card at 280: manual byte order, 1 other finding below|stuck_line line 10 reads 0, every cycle|^stuck data line: \+1 bit 2 \(line 10\) reads 0"
  # A loose contact, open on one conversion of channel 20 in five. The scan converts each
  # channel twice a cycle (the left table, then the right), so the manual table's reading
  # of cycle c is the channel's conversion 2c, open when 2c is a multiple of 5: in cycles
  # 5 and 10, and the left table's (2c - 1) in cycles 3 and 8. An even period 2k lines up
  # with the two conversions a cycle: open in every k-th cycle of one table and never in
  # the other, and 2 on every cycle, a dead input. A period of 3 opens the manual table
  # every third cycle, so two moves in three go to or from full scale and their median
  # is the rail's: a noisy channel, not one at full scale in some cycles. With 5, the
  # moves to and from the rail are 3 of the 9 and the channel's noise stays 0. The run
  # records, so the cycles' times of day follow them.
  "flaky|3 fault manual|^card at 290: manual byte order, 1 other finding below \(10 cycles\)$|full_scale channels 20, in 2 of 10 cycles, 5 to 10|^channel 20: full scale \(FFD to FFF\) in 2 of 10 cycles \(cycles 5 to 10, [0-9:]{8}"
)

card_field() { cut -d'|' -f"$2" <<<"$1"; }

inputs_files() {
  local n
  for ((n = 0; n < 48; n++)); do
    awk -v n=$n 'BEGIN { printf "%.1f\n", -4.7 + 0.2 * n }'
  done >"$work/ramp.txt"
  # A range's ends, a microvolt inside and beyond, the codes either side of a step, 0 V.
  printf '%s\n' 0 0.000001 -0.000001 5 -5 10 -10 12 -12 2.5 -2.5 1.25 -1.25 0.625 -0.625 \
    4.999999 -4.999999 -4.997559 -4.997558 9.999999 -9.999999 0.000305 0.000306 1.249999 \
    -0.624999 0.624999 2.499999 -2.499999 0.3 -0.3 1 -1 2 -2 3 -3 4 -4 6 -6 7.5 -7.5 8 -8 \
    9 -9 0.1 -0.1 >"$work/edges.txt"
  (($(wc -l <"$work/edges.txt") == 48)) || fail "the edge inputs are not 48"
}

# Every card, as QEMU's options, each logging what it did not expect to $work/NAME.log.
card_devices() {
  local card props
  for card in "${cards[@]}" "$console_card"; do
    props=$(card_field "$card" 4)
    printf -- '-device kestrawl-card,iobase=0x%s,inputs-file=%s,log=%s%s ' "$(card_field "$card" 2)" \
      "$work/$(card_field "$card" 3).txt" "$work/$(card_field "$card" 1).log" "${props:+,$props}"
  done
}

# Each card saw the protocol kept: no access it did not expect, and never less than the
# conversion pause (0.95 ms, for a pause of 1 ms on a virtual clock) from a start to the
# first read of its data.
check_protocol() {
  local card name log shortest
  shortest_all=
  for card in "${cards[@]}" "$console_card"; do
    name=$(card_field "$card" 1) log=$work/$(card_field "$card" 1).log
    [[ -f $log ]] || fail "the card $name left no log"
    if grep -v '^shortest start-to-read ' "$log" >"$work/unexpected"; then
      head -5 "$work/unexpected" >&2
      fail "the card $name saw $(wc -l <"$work/unexpected") accesses it did not expect"
    fi
    shortest=$(sed -n 's/^shortest start-to-read \([0-9]*\) ns$/\1/p' "$log" | tail -1)
    [[ -n $shortest ]] || fail "the card $name timed no read"
    ((shortest >= 950000)) ||
      fail "the card $name was read $shortest ns after a start, less than the 0.95 ms a conversion is given"
    [[ -n $shortest_all && $shortest_all -le $shortest ]] || shortest_all=$shortest
  done
}

# The guest's runs without a terminal: each card's ranges one after the other, the cards
# side by side. Each run leaves its recording, its verdict (the text and the JSON
# document) and its status in /tmp/out; the lot goes to the third serial port as a tar in
# base64, and then the word "sent".
# shellcheck disable=SC2016 # $range and $? are the guest shell's
guest_runs() {
  local card name base range
  echo '#!/bin/sh'
  echo 'mkdir -p -m 1777 /tmp/out && cd /tmp/out'
  for card in "${cards[@]}"; do
    name=$(card_field "$card" 1) base=$(card_field "$card" 2)
    printf '(for range in %s; do\n' "$(card_field "$card" 7 | sed 's/./& /g')"
    printf '  SUDO_UID=1000 SUDO_GID=1000 kestrawl-diag --cycles %s --base %s --range $range' \
      "$(card_field "$card" 6)" "$base"
    printf ' --record %s-$range.csv --check --verdict-json %s-$range.json 2>%s-$range.verdict' \
      "$name" "$name" "$name"
    printf '; echo $? >%s-$range.status\ndone) &\n' "$name"
  done
  echo 'wait; touch runs.done'
}

# Once the runs and the console's are done, all their files to the third serial port.
guest_send() {
  echo '#!/bin/sh'
  echo 'cd /tmp/out && while [ ! -e runs.done ]; do sleep 0.2; done'
  echo 'stty -F /dev/ttyS1 raw -echo'
  echo 'tar -c -f - *.csv *.json *.verdict *.status | base64 >/dev/ttyS1 && echo sent >/dev/ttyS1'
}

# The guest's system with the runs, which its init starts at boot.
initramfs() {
  local root=$work/root
  vm_initramfs_base "$root" "$program"
  guest_runs >"$root/bin/card-runs" && chmod +x "$root/bin/card-runs"
  guest_send >"$root/bin/card-send" && chmod +x "$root/bin/card-send"
  vm_initramfs_pack "$root" "$work/initrd.gz"
}

# QEMU with the card, the runs' files on the second serial port.
boot() {
  vm_boot "$cache/vmlinuz" "$work/initrd.gz" "$qemu -L /usr/share/seabios -L /usr/share/qemu" \
    "-serial file:$work/out.b64 $(card_devices)"
}

# The simulator, on the host, on each card that it can be: the same base, inputs (its own)
# and faults, the same cycles and ranges, its recordings beside the guest's.
simulate() {
  local card name base options range
  mkdir -p "$work/sim"
  for card in "${cards[@]}"; do
    options=$(card_field "$card" 5)
    [[ $options == none ]] && continue
    [[ $(card_field "$card" 3) == ramp ]] || fail "the simulator has only the ramp's inputs"
    name=$(card_field "$card" 1) base=$(card_field "$card" 2)
    for range in $(card_field "$card" 7 | sed 's/./& /g'); do
      # shellcheck disable=SC2086 # the options are words
      "$simulator" --card-base "$base" --base "$base" $options --cycles "$(card_field "$card" 6)" \
        --range "$range" --record "$work/sim/$name-$range.csv" --check \
        --verdict-json "$work/sim/$name-$range.json" 2>"$work/sim/$name-$range.verdict" </dev/null && echo 0 >"$work/sim/$name-$range.status" ||
        echo $? >"$work/sim/$name-$range.status"
    done &
  done
}

# The console run: the console's card through the dialogue, the scan on ranges a and then
# c (key c), ESC; as a member of the group kestrawl under the capability, recording.
run_console() {
  vm_install_capability
  e2e_type "clear; su -p user -c '/opt/kestrawl-diag --record /tmp/out/console.csv' \
2>/tmp/out/console.verdict; echo \$? >/tmp/out/console.status" Enter
  e2e_wait_for 'Please enter the Base Address for your card \(in hex\)' 30
  e2e_type "$(card_field "$console_card" 2)" Enter
  e2e_wait_for '^Press any key to start' 10
  e2e_type Space
  # Channel 5 of the ramp, -3.7 V, is 0x214 on ±5V, its bytes 0x40 and 0x21; channel 47,
  # 4.7 V, is 0xF85.
  e2e_wait_for '^05 40 21 4021 0402 {21}05 40 21 2140 0214' 20
  e2e_wait_for '^47 50 F8 50F8 050F {21}47 50 F8 F850 0F85$' 5
  screen | grep -q 'Now:±5V' || fail "no Now line on range a"
  sleep 1.5
  e2e_type c
  # On ±2.5V channel 5 is below the range: 000; channel 47 beyond it: FFF.
  e2e_wait_for '^05 00 00 0000 0000 {21}05 00 00 0000 0000' 10
  e2e_wait_for '^47 F0 FF F0FF 0F0F {21}47 F0 FF FFF0 0FFF$' 5
  screen | grep -q 'Now:±2.5V' || fail "no Now line on range c"
  sleep 2.5
  e2e_type Escape
  e2e_wait_for '^guest# ?$' 15
  screen >"$work/console.screen"
  e2e_type "clear; card-send; echo send-status=\$?" Enter
}

# Waits for the runs' files on the third serial port and unpacks them into $work/guest.
receive() {
  local i
  for ((i = 0; i < 900; i++)); do
    grep -q '^sent' "$work/out.b64" 2>/dev/null && break
    sleep 0.2
  done
  grep -q '^sent' "$work/out.b64" || fail "the guest's runs sent nothing in 180 s"
  mkdir -p "$work/guest"
  sed '/^sent/,$d' "$work/out.b64" | tr -d '\r' | base64 -d | tar -x -C "$work/guest" ||
    fail "the guest's runs did not arrive whole"
}

# A property of a card's device ("stuck-high"), or the default.
prop() {
  local value
  value=$(tr ',' '\n' <<<"$(card_field "$1" 4)" | sed -n "s/^$2=//p")
  echo "${value:-$3}"
}

check_recording() {
  local card=$1 file=$2 name=${2##*/} cycles=$3 ranges=$4 rows range=-1
  rows=$(($(wc -l <"$file") - 1))
  ((rows == cycles * 96)) || fail "$name holds $rows readings, not $cycles cycles of 96"
  # Each range in the file is one asked for, and each asked for is there.
  [[ $(cut -d, -f5 "$file" | sed 1d | uniq | tr -d '\n') == "$ranges" ]] ||
    fail "$name's range codes are not $ranges"
  ((${#ranges} != 1)) || range=$ranges
  awk -v inputs="$work/$(card_field "$card" 3).txt" -v range="$range" \
    -v swapped="$([[ $(prop "$card" byte-order manual) == swapped ]] && echo 1 || echo 0)" \
    -v stuck_high="$(prop "$card" stuck-high 0)" -v stuck_low="$(prop "$card" stuck-low 0)" \
    -v dead="$(prop "$card" dead '')" -v tag="$([[ $(prop "$card" channel-tag off) == on ]] && echo 1 || echo 0)" \
    -v flaky_channel="$(prop "$card" flaky-channel -1)" -v flaky_every="$(prop "$card" flaky-every 0)" \
    -v base="0x$(card_field "$card" 2)" -f "$here/card/check_readings.awk" "$file" >"$work/check.out" ||
    { cat "$work/check.out" >&2; fail "the readings of $name are not the card's"; }
  readings=$((readings + rows))
}

# A run's JSON verdict against the run (check_verdict.py), and its findings against
# FINDING... where they are given.
check_document() {
  local run=$1 base=$2 cycles=$3
  shift 3
  [[ -s $work/guest/$run.json ]] || fail "no JSON verdict of $run"
  "$python" "$here/card/check_verdict.py" "$work/guest/$run.json" "$work/guest/$run.verdict" \
    "$(cat "$work/guest/$run.status")" "$base" "$cycles" "$@" >"$work/document.out" ||
    fail "the JSON verdict of $run: $(cat "$work/document.out")"
}

# Every run's recording against its card, all 96 readings of each cycle.
check_readings() {
  local card name range cycles code
  readings=0 runs=0
  for card in "${cards[@]}"; do
    name=$(card_field "$card" 1) cycles=$(card_field "$card" 6)
    for range in $(card_field "$card" 7 | sed 's/./& /g'); do
      code=$(($(printf '%d' "'$range") - 97))
      [[ -s $work/guest/$name-$range.csv ]] || fail "no recording of $name on range $range"
      check_recording "$card" "$work/guest/$name-$range.csv" "$cycles" "$code"
      status=$(cat "$work/guest/$name-$range.status")
      [[ $status == [0345] ]] ||
        fail "$name on range $range ended with status $status: $(head -1 "$work/guest/$name-$range.verdict")"
      check_document "$name-$range" "$(card_field "$card" 2)" "$cycles"
      runs=$((runs + 1))
    done
  done
  # The console run: cycles on range a, then on range c.
  check_recording "$console_card" "$work/guest/console.csv" \
    $((($(wc -l <"$work/guest/console.csv") - 1) / 96)) 02
  runs=$((runs + 1))
}

# A verdict against what the card's faults should give. The text is on standard error;
# the status is --check's, which the document must give too.
check_verdict() {
  local expected=$1 name header first documented pattern findings wanted=1 file card
  IFS='|' read -r name header first documented _ <<<"$expected"
  file=$work/guest/$name-a
  [[ "$(cat "$file.status") $(jq -r '"\(.answer) \(.byte_order)"' "$file.json")" == "$header" ]] ||
    fail "$name's verdict gave status $(cat "$file.status"), $(jq -c '[.answer, .byte_order]' "$file.json"), not $header: $(cat "$file.verdict")"
  head -1 "$file.verdict" | grep -Eq -- "$first" ||
    fail "$name's verdict begins '$(head -1 "$file.verdict")', not /$first/"
  while IFS= read -r pattern; do
    [[ -n $pattern ]] || continue
    [[ $pattern == '^  '* ]] || wanted=$((wanted + 1))
    grep -Eq -- "$pattern" "$file.verdict" || fail "$name's verdict lacks /$pattern/: $(cat "$file.verdict")"
  done < <(cut -d'|' -f5- <<<"$expected" | tr '|' '\n')
  # Every unindented line below the first but the answer's class at the end.
  findings=$(sed 1d "$file.verdict" | grep -v '^answer: ' | grep -c '^[^ ]' || true)
  ((findings == wanted)) ||
    fail "$name's verdict has $findings findings, not $wanted: $(cat "$file.verdict")"
  for card in "${cards[@]}"; do [[ $(card_field "$card" 1) == "$name" ]] && break; done
  local -a listed=("")
  [[ -z $documented ]] || IFS=';' read -r -a listed <<<"$documented"
  check_document "$name-a" "$(card_field "$card" 2)" "$(card_field "$card" 6)" "${listed[@]}"
}

check_console() {
  [[ $(cat "$work/guest/console.status") == 0 ]] ||
    fail "the console run ended with status $(cat "$work/guest/console.status")"
  head -1 "$work/guest/console.verdict" | grep -q '^card at 2A0: manual byte order' ||
    fail "the console run's verdict: $(head -1 "$work/guest/console.verdict")"
  # The screen the program left at ESC: both tables as its last recorded cycle has them.
  awk -F, 'NR > 1 {
      sub(/\r$/, "")
      if ($4 != cycle) { cycle = $4; l = r = 0 }
      row = sprintf("%02d %s %s %s %s", $8, substr($9, 3), substr($10, 3), substr($11, 3), substr($12, 3))
      if ($7 == "high-first") left[++l] = row; else right[++r] = row
    }
    END { for (i = 1; i <= l; i++) printf "%s%21s%s\n", left[i], "", right[i] }' \
    "$work/guest/console.csv" >"$work/console.expected"
  grep -E '^[0-9]{2} ' "$work/console.screen" | cut -c 1-57 >"$work/console.rows"
  diff "$work/console.expected" "$work/console.rows" >"$work/console.diff" ||
    { head -10 "$work/console.diff" >&2; fail "the screen after ESC is not the last cycle recorded"; }
}

# The simulator's recordings against the guest's, reading for reading from the scan cycle
# on (the time of day, the run and the seconds aside), and its verdicts, their JSON
# documents (their times of day aside) and statuses.
# Two machines' documents: their times and their hosts' names aside.
timeless() { jq -S 'del(.. | .first_time_utc?, .last_time_utc?) | del(.host)' "$1"; }

compare_models() {
  local card name range differences=0
  wait
  for card in "${cards[@]}"; do
    [[ $(card_field "$card" 5) == none ]] && continue
    name=$(card_field "$card" 1)
    for range in $(card_field "$card" 7 | sed 's/./& /g'); do
      if ! diff <(cut -d, -f4- "$work/sim/$name-$range.csv") <(cut -d, -f4- "$work/guest/$name-$range.csv") \
        >"$work/models.diff"; then
        echo "the simulator and the device differ on $name, range $range (< simulator, > device):" >&2
        head -6 "$work/models.diff" >&2
        differences=$((differences + 1))
      fi
      diff "$work/sim/$name-$range.verdict" "$work/guest/$name-$range.verdict" >"$work/models.diff" ||
        { echo "their verdicts differ on $name, range $range:" >&2; head -6 "$work/models.diff" >&2
          differences=$((differences + 1)); }
      diff <(timeless "$work/sim/$name-$range.json") <(timeless "$work/guest/$name-$range.json") \
        >"$work/models.diff" ||
        { echo "their JSON verdicts differ on $name, range $range:" >&2; head -6 "$work/models.diff" >&2
          differences=$((differences + 1)); }
      diff -q "$work/sim/$name-$range.status" "$work/guest/$name-$range.status" >/dev/null ||
        { echo "their statuses differ on $name, range $range" >&2; differences=$((differences + 1)); }
      compared=$((compared + 1))
    done
  done
  ((differences == 0)) || fail "$differences differences between the simulator and the device"
}

kernel() { vm_kernel_image "$cache" "$work"; }

kernel
inputs_files
initramfs
simulate
e2e_start
boot
e2e_type "stty rows 50 cols 80" Enter
guest_started=$(date +%s)
run_console
receive
guest_ended=$(date +%s)
vm_poweroff
check_protocol
check_readings
check_console
for expected in "${verdicts[@]}"; do check_verdict "$expected"; done
compared=0
compare_models
echo "QEMU with the card: $((built - started)) s to build or find; the guest's runs took" \
  "$((guest_ended - guest_started)) s: $runs runs on ${#cards[@]} cards, $readings readings" \
  "checked (the console's $((($(wc -l <"$work/guest/console.csv") - 1) / 96)) cycles among them)," \
  "no access a card did not expect, $shortest_all ns the shortest from a start to a read," \
  "$((runs - 1)) JSON verdicts read, ${#verdicts[@]} against their card's faults; $compared runs" \
  "alike on the simulator; $(($(date +%s) - started)) s in all"
echo "ok"
