#!/usr/bin/env bash
# kestrawl-diag on real I/O ports, in a virtual PC: Debian's own kernel boots in QEMU with
# an initramfs holding busybox and the statically linked program, and the card is two
# isa-debugcon devices at 0x200 and 0x201 that read back 0x12 and 0x34 (and a second one at
# 0x300, reading 0x56 and 0x78, for a run without a terminal). The program runs on
# the guest's serial console in a real terminal, first as root the way sudo starts it, then
# as a member of the group kestrawl, with the program given to that group, mode 0750 and
# then the capability, as the Debian package sets it up (a user outside the group is
# refused by the file mode). QEMU records every port access; the
# test checks them one by one, the rows on the screen, and that the program holds no
# privilege while its dialogue waits. Before that, a helper runs the program's own grant,
# drop and narrowing on the guest's kernel: the ports the keeper took read through it, and
# the program's own read faults. The program is two processes: the program itself, which
# reads the command line, the terminal and the keys and never holds a port, and the keeper
# of its ports (kestrawl-ports), which takes the card's four once the base is known. In each
# run root injects an `in` into both with ptrace (kestrawl-vm-inject, built beside the
# helper): at the dialogue both fault at 200 and 1F0; in the scan the keeper reads 203 and
# faults at 204, 1FF and 1F0, and the program faults at 203. A third run, under
# fs.suid_dumpable=1, has the ordinary member try to attach to both processes (refused,
# while a process of the member's own is not) and crash them (no core file).
# Last, the simulator runs on the guest's second serial port as on a serial console at 9600
# baud (in 80 x 50, then in 80 x 24 with the compact screen), the host side of the port
# read at the line's rate (kestrawl-vm-line), so that the guest kernel's serial driver
# holds what the line has not taken: the scan must keep its time, and the far end must be
# shown the last cycle soon after ESC (the targets below).
#
# Usage: real_ports.sh STATIC-PROGRAM CACHE-DIRECTORY PORT-CHECK STATIC-SIMULATOR LINE-READER
set -euo pipefail
program=$1 cache=$2 port_check=$3 simulator=$4 line_reader=$5
here=$(cd "$(dirname "$0")" && pwd)
injector=$(dirname "$port_check")/kestrawl-vm-inject
. "$here/../e2e/lib.sh"
. "$here/lib.sh"

# Without QEMU, busybox or setcap the test cannot run here.
for tool in qemu-system-x86_64 busybox setcap; do
  command -v $tool >/dev/null ||
    vm_skip vm_real_ports "no $tool (apt-get install qemu-system-x86 busybox-static libcap2-bin)"
done

# The targets for the scan on a 9600-baud serial console, against the guest's own cycle
# without a terminal, in one place:
line_period_tolerance=0.01  # the mean cycle period at most 1% longer than the guest's own
line_longest_ms=1150        # no cycle longer, or, on a guest slower than that allows,
line_longest_over_own_ms=50 # longer than the guest's own longest cycle by more than this
line_rest_ms=1000           # the card at rest between cycles at least this long
line_esc_screen_ms=3000     # ESC to the last screen shown at the far end
line_esc_end_ms=3000        # ESC to the program's end, as its end mark reaches the far end
line_scan_ms=20000          # the scan's run before ESC: past the line's backlog filling its buffers

work=$(mktemp -d)
reader=
trap '[[ $BASHPID != "$$" ]] || { e2e_cleanup; [[ -z $reader ]] || kill "$reader" 2>/dev/null || true; rm -rf "$work"; }' EXIT

# The guest's system with the simulator, the helpers and the probes.
initramfs() {
  local root=$work/root
  vm_initramfs_base "$root" "$program"
  cp "$simulator" "$root/bin/kestrawl-diag-sim"
  cp "$here/line-run" "$root/bin/line-run"
  cp "$here/watch-status" "$root/bin/watch-status"
  cp "$port_check" "$root/bin/port-check"
  cp "$injector" "$root/bin/inject"
  cp "$here/probe-rights" "$here/probe-attach" "$here/keeper-signal" "$root/bin/"
  # A user outside the group kestrawl, beside its member.
  echo other:x:1002:1002::/:/bin/sh >>"$root/etc/passwd"
  echo other:x:1002: >>"$root/etc/group"
  # The serial console's terminal.
  vm_terminfo "$root" vt100
  vm_initramfs_pack "$root" "$work/initrd.gz"
}

# The far end of the second serial port listens before QEMU connects to it.
start_line_reader() {
  "$line_reader" "$work/line.sock" "$work/line.report" "$line_scan_ms" "$work/line24.report" \
    2>"$work/line.err" &
  reader=$!
  local i
  for ((i = 0; i < 50; i++)); do
    [[ -S $work/line.sock ]] && return
    sleep 0.1
  done
  fail "the line's far end did not start: $(cat "$work/line.err")"
}

# The line on the second serial port, the status on the third, the two cards, and every
# port access traced.
boot() {
  vm_boot "$cache/vmlinuz" "$work/initrd.gz" qemu-system-x86_64 \
    "-chardev socket,id=line,path=$work/line.sock -serial chardev:line -serial file:$work/status.log \
-chardev null,id=lsb -chardev null,id=msb \
-device isa-debugcon,iobase=0x200,readback=0x12,chardev=lsb \
-device isa-debugcon,iobase=0x201,readback=0x34,chardev=msb \
-chardev null,id=lsb2 -chardev null,id=msb2 \
-device isa-debugcon,iobase=0x300,readback=0x56,chardev=lsb2 \
-device isa-debugcon,iobase=0x301,readback=0x78,chardev=msb2 \
-trace 'memory_region_ops_*' -D $work/trace.log"
}

samples() { grep -c '^sample ' "$work/status.log" 2>/dev/null || true; }
# The last sample of the program (kestrawl-diag) or of the keeper of its ports (kestrawl-ports).
last_sample() { grep "^sample Name: ${1:-kestrawl-diag} " "$work/status.log" | tail -1; }

# Waits for `more` samples beyond the `since` there were.
wait_for_samples() {
  local since=$1 more=$2 i
  for ((i = 0; i < 100; i++)); do
    (($(samples) >= since + more)) && return 0
    sleep 0.1
  done
  fail "no status of the program from the guest"
}

# One field of a sample ("Uid", "CapEff"), its values joined by single spaces.
field() {
  awk -v want="$1:" '{
    for (i = 2; i <= NF; i++) {
      if ($i ~ /:$/) { on = $i == want; continue }
      if (on) value = value (value == "" ? "" : " ") $i
    }
    print value
  }' <<<"$2"
}

# No capability, no root, no way back to privilege, in the last sample. Root gives way to the
# user sudo names, without groups, and can empty the bounding set; an ordinary user keeps
# own groups and a bounding set that only CAP_SETPCAP could empty, which no-new-privileges
# makes of no use.
check_unprivileged() {
  local when=$1 how=$2 sample set
  sample=$(last_sample "${3:-kestrawl-diag}")
  [[ $(field Uid "$sample") == "1000 1000 1000 1000" ]] || fail "Uid $when: $sample"
  [[ $(field Gid "$sample") == "1000 1000 1000 1000" ]] || fail "Gid $when: $sample"
  for set in CapInh CapPrm CapEff CapAmb; do
    [[ $(field $set "$sample") == 0000000000000000 ]] || fail "$set not empty $when: $sample"
  done
  # The keeper gave up CAP_SETPCAP with the rest at once, so its bounding set keeps
  # CAP_SYS_RAWIO, of no use without exec (its filter allows none, nor does no-new-privileges).
  local bounding=0000000000000000
  [[ ${3:-} != kestrawl-ports ]] || bounding=0000000000020000
  if [[ $how == sudo ]]; then
    [[ -z $(field Groups "$sample") ]] || fail "groups kept $when: $sample"
    [[ $(field CapBnd "$sample") == "$bounding" ]] || fail "CapBnd not $bounding $when: $sample"
  fi
  [[ $(field NoNewPrivs "$sample") == 1 ]] || fail "new privileges still possible $when: $sample"
  [[ $(field Seccomp "$sample") == 2 ]] || fail "no system call filter $when: $sample"
}

# The keeper at the dialogue, under sudo as under the file capability: the user already,
# with CAP_SYS_RAWIO alone, to take the ports once the base is known, no new privileges and
# its system calls filtered; it holds no port (probe_dialogue shows it). Under sudo its
# bounding set holds that capability alone too.
check_keeper_waiting() {
  local how=$1 sample set
  sample=$(last_sample kestrawl-ports)
  [[ -n $sample ]] || fail "no keeper of the ports at the dialogue ($how)"
  [[ $(field Uid "$sample") == "1000 1000 1000 1000" ]] || fail "keeper Uid at the dialogue ($how): $sample"
  [[ $(field Gid "$sample") == "1000 1000 1000 1000" ]] || fail "keeper Gid at the dialogue ($how): $sample"
  for set in CapPrm CapEff; do
    [[ $(field $set "$sample") == 0000000000020000 ]] ||
      fail "the keeper does not hold CAP_SYS_RAWIO alone at the dialogue ($how, $set): $sample"
  done
  if [[ $how == sudo ]]; then
    [[ $(field CapBnd "$sample") == 0000000000020000 ]] || fail "keeper CapBnd at the dialogue: $sample"
  fi
  [[ $(field NoNewPrivs "$sample") == 1 ]] || fail "keeper NoNewPrivs at the dialogue ($how): $sample"
  [[ $(field Seccomp "$sample") == 2 ]] || fail "the keeper has no system call filter at the dialogue ($how): $sample"
}

# One result of probe-rights, or of probe-attach (run "dump"), as it reached the third serial
# port.
probed() { grep -qxF "probe $1" <(tr -d '\r' <"$work/status.log"); }

wait_for_probe() {
  local line=$1 i
  for ((i = 0; i < 200; i++)); do
    probed "$line" && return 0
    sleep 0.1
  done
  fail "no '$line' from the probe: $(grep '^probe ' "$work/status.log" | tail -5)"
}

# At the dialogue neither process holds a port: an injected `in` faults at the card's
# default base and at the first disk controller's data port.
check_probe_dialogue() {
  local run=$1 who port
  wait_for_probe "$run dialogue done"
  for who in program keeper; do
    for port in 200 1F0; do
      probed "$run dialogue $who in $port: fault" ||
        fail "the $who did not fault at $port at the dialogue ($run): $(grep "^probe $run dialogue $who" "$work/status.log")"
    done
  done
}

# In the scan the keeper holds the card's four ports and nothing else, the program none.
check_probe_scan() {
  local run=$1 port
  wait_for_probe "$run scan done"
  probed "$run scan keeper in 203: FF" || fail "the keeper cannot read 203 in the scan ($run)"
  for port in 204 1FF 1F0; do
    probed "$run scan keeper in $port: fault" || fail "the keeper did not fault at $port in the scan ($run)"
  done
  probed "$run scan program in 203: fault" || fail "the program did not fault at 203 in the scan ($run)"
}

# The card's four ports in the trace, as "out 203 00" and "in 200 12" (a port without a
# device is logged with a wider value of all ones; a byte was read).
card_accesses() {
  sed -nE "s/^memory_region_ops_(read|write) .* addr 0x(20[0-3]) value 0x([0-9a-f]+) size 1 .*/\\1 \\2 \\3/p" \
    "$work/trace.log" | while read -r op port value; do
    printf '%s %s %02X\n' "${op/write/out}" "$port" $((0x$value & 0xFF))
  done | sed 's/^read/in/'
}

# Range code 0, then per cycle both tables: for each channel the channel to +2, a
# conversion start to +1, then +0 and +1 read.
expected_accesses() {
  local cycles=$1 cycle table channel
  echo "out 203 00"
  for ((cycle = 0; cycle < cycles; cycle++)); do
    for table in left right; do
      for ((channel = 0; channel < 48; channel++)); do
        printf 'out 202 %02X\nout 201 00\nin 200 12\nin 201 34\n' "$channel"
      done
    done
  done
}

# The helper's three runs read the two data registers each;
# each run of the program begins with the range code, so its accesses are split there.
check_trace() {
  local accesses runs run
  accesses=$(card_accesses)
  diff <(printf 'in 200 12\nin 201 34\n%.0s' 1 2 3) \
    <(sed '/^out 203 00$/,$d' <<<"$accesses") >"$work/trace.diff" ||
    { cat "$work/trace.diff" >&2; fail "the helper's port accesses are not the two data registers"; }
  runs=$(sed -n '/^out 203 00$/,$p' <<<"$accesses" |
    awk -v dir="$work" '/^out 203 00$/ { n++ } { print > (dir "/run" n) } END { print n + 0 }')
  ((runs == 2)) || fail "$runs runs of the program in the trace, not 2"
  for run in 1 2; do check_run "$work/run$run"; done
}

check_run() {
  local count cycles injected
  # The one read of 203 is the probe's, injected into the keeper; the program never reads +3.
  injected=$(grep -c '^in 203 ' "$1" || true)
  ((injected == 1)) || fail "$injected reads of 203 in ${1##*/}, not the probe's one"
  sed -i '/^in 203 /d' "$1"
  count=$(grep -c . "$1" || true)
  cycles=$(((count - 1) / (2 * 48 * 4)))
  ((cycles >= 2)) || fail "only $count accesses to the card's ports in ${1##*/}"
  diff <(expected_accesses "$cycles") "$1" >"$work/trace.diff" ||
    { head -20 "$work/trace.diff" >&2; fail "the port accesses of ${1##*/} are not those of $cycles cycles"; }
}

# The rights module in the guest: kept ports read, and reading `outside` faults (SIGSEGV,
# status 139), after privileges that are gone; or, with `again`, a second grant asked for
# by the program itself, which its system call filter ends by SIGSYS (status 159).
check_narrowing() {
  local outside=$1 line
  e2e_type "clear; SUDO_UID=1000 SUDO_GID=1000 port-check 200 $outside; echo check-$outside=\$?" Enter
  e2e_wait_for "^check-$outside=" 10
  for line in 'Uid: 1000 1000 1000 1000' 'CapPrm: 0000000000000000' 'CapEff: 0000000000000000' 'NoNewPrivs: 1'; do
    screen | grep -qx "$line" || fail "the helper's privilege after the drop is not '$line'"
  done
  screen | grep -qx 'read 200: 12' || fail "the card's first port did not read"
  screen | grep -qx 'read 201: 34' || fail "the card's second port did not read"
  if [[ $outside == again ]]; then
    screen | grep -qx "asking again" || fail "the helper did not get to its second grant"
    screen | grep -q "^asked again:" && fail "the program's own ioperm was made"
    screen | grep -qx "forbidden call 173" || fail "the program's ioperm was not the call its filter forbade"
    screen | grep -qx "check-again=159" || fail "the program's own ioperm did not end it by SIGSYS"
    return
  fi
  screen | grep -qx "reading $outside" || fail "the helper did not get to port $outside"
  screen | grep -q "^read $outside:" && fail "port $outside read after the narrowing"
  screen | grep -qx "check-$outside=139" || fail "reading port $outside did not fault"
}

# One run of the program from the dialogue to ESC: `how` is sudo or capability.
run_program() {
  local how=$1 command=$2
  e2e_type "clear; probe-rights $how >/dev/ttyS2 2>&1 & $command; echo status-$how=\$?" Enter
  e2e_wait_for 'Please enter the Base Address for your card \(in hex\)' 30
  wait_for_samples "$(samples)" 2
  check_unprivileged "at the dialogue ($how)" "$how"
  check_keeper_waiting "$how"
  check_probe_dialogue "$how"
  e2e_type Enter
  e2e_wait_for '^Press any key to start' 10
  e2e_type Space
  e2e_wait_for '^05 12 34 1234 0123 {21}05 12 34 3412 0341 ' 20
  [[ $(screen | sed -n 8p | cut -c 1-57) == "05 12 34 1234 0123                     05 12 34 3412 0341" ]] ||
    fail "channel 5 is not on row 8 in both tables ($how)"
  e2e_wait_for '^47 12 34 1234 0123 {21}47 12 34 3412 0341$' 5
  screen | grep -q 'Now:±5V' || fail "no Now line ($how)"
  wait_for_samples "$(samples)" 2
  check_unprivileged "while scanning ($how)" "$how"
  check_unprivileged "while scanning, the keeper ($how)" "$how" kestrawl-ports
  check_probe_scan "$how"
  sleep 2.5  # a second cycle at least
  e2e_type Escape
  e2e_wait_for "^status-$how=0" 15
}

# Ctrl-C at the dialogue ends the whole program, both processes, by SIGINT (status 130), with
# the terminal's modes given back as they were. The shell drops the rest of a command line
# whose program SIGINT ended, so the checks come on the next one.
run_interrupted() {
  e2e_type "clear; before=\$(stty -g); SUDO_UID=1000 SUDO_GID=1000 kestrawl-diag" Enter
  e2e_wait_for 'Please enter the Base Address for your card \(in hex\)' 30
  wait_for_samples "$(samples)" 2
  e2e_type C-c
  e2e_wait_for '^guest#' 15
  e2e_type "status=\$?; clear; echo status-int=\$status; sleep 0.5; \
echo left=\$(pidof kestrawl-diag | wc -w); [ \"\$(stty -g)\" = \"\$before\" ] && echo modes=same" Enter
  e2e_wait_for '^left=' 15
  screen | grep -qx 'status-int=130' || fail "Ctrl-C at the dialogue did not end the program by SIGINT"
  screen | grep -qx 'left=0' || fail "a process of the program was left after Ctrl-C"
  screen | grep -qx 'modes=same' || fail "the terminal's modes were not given back after Ctrl-C"
}

# Attacks on the keeper's life, in the scan, as sudo starts the program, on the second card
# (whose accesses the trace leaves out). The keeper stopped
# (SIGSTOP, which any process of the user's may send it): the program ends within a second
# or two, status 1, one line saying why, the terminal's modes given back, no process left.
# The program killed (SIGKILL, so that nothing of its own runs): the keeper is gone within
# half a second, by its parent-death signal.
run_keeper_attacks() {
  e2e_type "clear; before=\$(stty -g); keeper-signal STOP keeper >/tmp/attack.log 2>&1 & \
SUDO_UID=1000 SUDO_GID=1000 kestrawl-diag 2>/tmp/stop.err; echo status-stop=\$?; sleep 0.5; \
[ \"\$(stty -g)\" = \"\$before\" ] && echo modes=same; echo left=\$(pidof kestrawl-diag | wc -w); \
cat /tmp/attack.log /tmp/stop.err" Enter
  e2e_wait_for 'Please enter the Base Address for your card \(in hex\)' 30
  e2e_type 300 Enter
  e2e_wait_for '^Press any key to start' 10
  e2e_type Space
  e2e_wait_for '^status-stop=' 30
  e2e_wait_for '^left=' 5
  screen | grep -qx 'status-stop=1' || fail "a stopped keeper did not end the program with status 1"
  screen | grep -qx 'sent STOP keeper' || fail "the keeper was not stopped in the scan: $(screen | tail -5)"
  screen | grep -q "^kestrawl-diag: the process that keeps the card's ports did not answer" ||
    fail "a stopped keeper was not said: $(screen | tail -5)"
  screen | grep -qx 'modes=same' || fail "the terminal's modes were not given back after a stopped keeper"
  screen | grep -qx 'left=0' || fail "a process of the program was left after a stopped keeper"
  e2e_type "clear; keeper-signal KILL program >/tmp/attack.log 2>&1 & \
SUDO_UID=1000 SUDO_GID=1000 kestrawl-diag --cycles 20 --base 300 >/dev/null 2>&1; sleep 2.5; \
stty sane; clear; cat /tmp/attack.log; echo attacked" Enter
  e2e_wait_for '^attacked' 40
  screen | grep -qx 'sent KILL program' || fail "the program was not killed in the scan: $(screen | tail -5)"
  local gone
  gone=$(screen | sed -n 's/^keeper gone within \([0-9]*\) ms$/\1/p')
  [[ -n $gone ]] || fail "the keeper outlived the program: $(screen | tail -5)"
  ((gone <= 500)) || fail "the keeper outlived the program by $gone ms"
  echo "the keeper stopped: the program ended, status 1, terminal given back; the program killed: the keeper gone within $gone ms"
}

# fs.suid_dumpable=1, and the classic ptrace rules (Yama off), so that only the program's
# own doing keeps the member out: the member may attach to a process of their own and gets
# its core, but neither attaches to the program's processes nor gets a core of them, as
# sudo starts it and with the group's capability. Each run ends at the dialogue by SIGSEGV
# (status 139).
run_dump() {
  e2e_type "clear; echo 1 >/proc/sys/fs/suid_dumpable; \
{ [ ! -e /proc/sys/kernel/yama/ptrace_scope ] || echo 0 >/proc/sys/kernel/yama/ptrace_scope; }; \
echo '/tmp/core.%e.%p' >/proc/sys/kernel/core_pattern; ulimit -c unlimited; mkdir -p -m 1777 /tmp; \
cd /tmp; su user -c 'kill -SEGV \$\$'; ls /tmp | grep -c '^core' | sed 's/^/own-cores=/'; rm -f /tmp/core.*" Enter
  e2e_wait_for '^own-cores=' 10
  screen | grep -qx 'own-cores=1' || fail "a process of the member's own left no core: the check would show nothing"
  dump_run dump-sudo "SUDO_UID=1000 SUDO_GID=1000 kestrawl-diag"
  dump_run dump-capability "su -p user -c /opt/kestrawl-diag"
  e2e_type "clear; cd /; echo 0 >/proc/sys/fs/suid_dumpable" Enter
}

dump_run() {
  local run=$1 command=$2
  e2e_type "clear; su user -c 'probe-attach $run' >/dev/ttyS2 2>&1 & $command; \
echo status-$run=\$?; ls /tmp | grep -c '^core' | sed 's/^/cores-$run=/'" Enter
  e2e_wait_for 'Please enter the Base Address for your card \(in hex\)' 30
  wait_for_probe "$run done"
  e2e_wait_for "^cores-$run=" 15
  probed "$run attach program attach: Operation not permitted" || fail "the member attached to the program ($run)"
  probed "$run attach keeper attach: Operation not permitted" || fail "the member attached to the keeper ($run)"
  probed "$run attach own in 200: fault" || fail "the member could not attach to a process of their own"
  screen | grep -qx "status-$run=139" || fail "the program did not end by SIGSEGV ($run)"
  screen | grep -qx "cores-$run=0" || fail "the member got a core of the program or the keeper ($run)"
}

# Two cycles without a terminal, as sudo starts it, recorded to a file: every row holds the
# second card's bytes, and the file is the sudo user's.
run_headless() {
  e2e_type "clear; mkdir -p -m 1777 /tmp; SUDO_UID=1000 SUDO_GID=1000 kestrawl-diag --cycles 2 \
--base 300 --record /tmp/cycles.csv 2>/dev/null; echo headless=\$?" Enter
  e2e_wait_for '^headless=' 20
  screen | grep -qx 'headless=0' || fail "the run without a terminal failed"
  e2e_type "clear; stat -c 'owner %u:%g' /tmp/cycles.csv; cut -d, -f7,9-14 /tmp/cycles.csv | \
sort | uniq -c | awk '{ print \"rows\", \$1, \$2 }'; echo listed" Enter
  e2e_wait_for '^listed' 10
  local line
  for line in 'owner 1000:1000' 'rows 1 byte_order,byte_0,byte_1,word,reading_hex,reading,base' \
    'rows 96 high-first,0x56,0x78,0x5678,0x0567,1383,0x300' \
    'rows 96 manual,0x56,0x78,0x7856,0x0785,1925,0x300'; do
    screen | grep -qxF -- "$line" || fail "the recording in the virtual PC lacks '$line'"
  done
  # How long a cycle's 96 readings take, each register access a round trip to the keeper:
  # shown beside the simulator's own, which has no keeper, once that has run.
  e2e_type "clear; awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) col[\$i] = i; next } \
{ ms = \$col[\"seconds\"] * 1000; c = \$col[\"scan_cycle\"]; if (!(c in first)) first[c] = ms; last[c] = ms } \
END { for (c in first) printf \"span %d %.0f\\n\", c, last[c] - first[c] }' /tmp/cycles.csv; echo spans" Enter
  e2e_wait_for '^spans' 10
  screen | grep '^span ' >"$work/spans"
}

# The figures of the port accesses through the keeper, against the simulator's readings.
show_spans() {
  local keeper own
  keeper=$(awk '{ printf "%s%s ms", (NR > 1 ? ", " : ""), $3 }' "$work/spans")
  own=$(awk '$1 == "cycle" && $2 == "ref" { printf "%s%d ms", (n++ ? ", " : ""), $5 - $4 }' "$work/status.log")
  echo "a cycle's 96 readings without a terminal, through the keeper: $keeper (the simulator's, in-process: $own)"
  grep '^probe ' "$work/status.log" | tr -d '\r' | grep -v ' done$' | sort | uniq | tr '\n' ';' |
    sed 's/;probe /; /g; s/^/probes: /; s/;$/\n/'
}

# The simulator on the serial line, as a serial console runs it; its figures are judged
# after the rest of the test.
run_line() {
  e2e_type "clear; line-run" Enter
  e2e_wait_for '^line-status=' 120
  screen | grep -qx 'line-status=0 0' || fail "a run on the serial line failed"
  local i
  for ((i = 0; i < 100; i++)); do
    [[ -s $work/line.report && -s $work/line24.report ]] && return
    sleep 0.1
  done
  fail "the line's far end saw no end of the program: $(cat "$work/line.err")"
}

# A run's cycles from the guest's "cycle RUN N FIRST-MS LAST-MS" lines: their count, the
# mean period, the longest and the card's shortest rest between two.
line_figures() {
  awk -v run="$1" '$1 == "cycle" && $2 == run { n++; first[n] = $4; last[n] = $5 }
    END {
      longest = 0; rest = 1e9
      for (i = 2; i <= n; i++) {
        if (first[i] - first[i - 1] > longest) longest = first[i] - first[i - 1]
        if (first[i] - last[i - 1] - 1 < rest) rest = first[i] - last[i - 1] - 1
      }
      printf "%d %.1f %.0f %.0f\n", n, (n > 1 ? (first[n] - first[1]) / (n - 1) : 0), longest, rest
    }' "$work/status.log"
}

# Every target is checked and every miss said, with what was measured.
# check_line RUN REPORT ROWS WHAT: the run's figures from the status log, its far end's from
# REPORT, the rows left on its screen against the status log's ROWS lines.
check_line() {
  local run=$1 report=$2 rows=$3 what=$4
  local cycles mean longest rest ref_cycles ref_mean ref_longest esc_screen esc_end unknown
  local failures=()
  read -r cycles mean longest rest < <(line_figures "$run")
  read -r ref_cycles ref_mean ref_longest _ < <(line_figures ref)
  esc_screen=$(awk '$1 == "esc-to-screen" { print $2 }' "$report")
  esc_end=$(awk '$1 == "esc-to-end" { print $2 }' "$report")
  unknown=$(awk '$1 == "unknown" { print $2 }' "$report")
  echo "serial line at 9600 baud, $what: $cycles cycles, period mean $mean ms (the guest's own $ref_mean ms" \
    "without a terminal, longest $ref_longest ms), longest $longest ms, shortest rest $rest ms; ESC to the last screen" \
    "shown $esc_screen ms, to the program's end $esc_end ms"
  ((unknown == 0)) || echo "the far end did not know $unknown of the program's control sequences"
  ((cycles >= 3 && ref_cycles >= 3)) || failures+=("only $cycles cycles on the line, $ref_cycles without")
  # The line must not slow the scan. A period shorter than the guest's own is no fault (the
  # emulated processor is slower whenever the host is busy, in either run); the pauses' own
  # length is the rest's target below.
  awk -v a="$mean" -v b="$ref_mean" -v t="$line_period_tolerance" \
    'BEGIN { exit !(a <= b * (1 + t)) }' ||
    failures+=("the cycle period, $mean ms, is more than $line_period_tolerance longer than the guest's own, $ref_mean ms")
  # An emulated processor can take the pauses' floor itself near 1150 ms: the limit is then
  # the guest's own longest cycle without a terminal, with the same margin.
  local longest_limit=$((ref_longest + line_longest_over_own_ms))
  ((longest_limit > line_longest_ms)) || longest_limit=$line_longest_ms
  ((longest <= longest_limit)) || failures+=("a cycle took $longest ms, more than $longest_limit")
  ((rest >= line_rest_ms)) || failures+=("the card rested only $rest ms between two cycles")
  ((esc_screen <= line_esc_screen_ms)) ||
    failures+=("the last screen was shown $esc_screen ms after ESC, more than $line_esc_screen_ms")
  ((esc_end <= line_esc_end_ms)) ||
    failures+=("the program ended $esc_end ms after ESC, more than $line_esc_end_ms")
  diff <(sed -n "s/^$rows //p" "$work/status.log") <(sed -n 's/^row //p' "$report") \
    >"$work/line.diff" || {
    head -10 "$work/line.diff" >&2
    failures+=("the far end's screen after ESC is not the last cycle's")
  }
  ((${#failures[@]} == 0)) && return
  printf "FAIL: on the serial line, $what, %s\\n" "${failures[@]}" >&2
  exit 1
}

vm_kernel_image "$cache" "$work"
initramfs
e2e_start
start_line_reader
boot
e2e_type "stty rows 50 cols 80; watch-status &" Enter
check_narrowing 204
check_narrowing 1FF
check_narrowing again
run_program sudo "SUDO_UID=1000 SUDO_GID=1000 kestrawl-diag"
run_interrupted
run_keeper_attacks
# As the Debian package sets it up; anyone outside the group kestrawl is refused.
vm_install_capability
e2e_type "clear; su other -c /opt/kestrawl-diag; echo other-status=\$?" Enter
e2e_wait_for '^other-status=' 10
screen | grep -qx 'other-status=126' || fail "the user outside the group kestrawl was not refused"
run_program capability "su -p user -c /opt/kestrawl-diag"
run_dump
run_headless
run_line
vm_poweroff
check_trace 2
check_line line "$work/line.report" last "80 x 50"
check_line line24 "$work/line24.report" last24 "80 x 24, the compact screen"
show_spans
echo "ok"
