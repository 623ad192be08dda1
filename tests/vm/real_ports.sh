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
# drop and narrowing on the guest's kernel: the ports it kept read, one just outside faults.
#
# Usage: real_ports.sh STATIC-PROGRAM CACHE-DIRECTORY PORT-CHECK
set -euo pipefail
program=$1 cache=$2 port_check=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/lib.sh"

# Without QEMU, busybox or setcap the test cannot run here: skipped (77), not passed. The
# reason also goes where ctest shows it after its summary.
PATH=$PATH:/usr/sbin:/sbin
for tool in qemu-system-x86_64 busybox setcap; do
  command -v $tool >/dev/null && continue
  reason="no $tool (apt-get install qemu-system-x86 busybox-static libcap2-bin)"
  echo "SKIP: $reason"
  [[ -z ${KESTRAWL_SKIP_LOG:-} ]] || echo "vm_real_ports skipped: $reason" >>"$KESTRAWL_SKIP_LOG"
  exit 77
done

work=$(mktemp -d)
trap 'e2e_cleanup; rm -rf "$work"' EXIT

# Only the kernel image of Debian's kernel package: the package itself, with its modules,
# is never installed. Kept in the cache, so that later runs need no download.
kernel_image() {
  [[ -s $cache/vmlinuz ]] && return
  mkdir -p "$cache"
  local package
  package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/ { print $2; exit }')
  [[ -n $package ]] || fail "apt-cache knows no linux-image-amd64; run apt-get update"
  (cd "$work" && apt-get download -q "$package" >"$work/apt.log" 2>&1) ||
    { cat "$work/apt.log" >&2; fail "cannot download $package with apt-get"; }
  dpkg-deb --fsys-tarfile "$work"/"$package"_*.deb | tar -x -C "$work" --wildcards './boot/vmlinuz-*'
  mv "$work"/boot/vmlinuz-* "$cache/vmlinuz.part" && mv "$cache/vmlinuz.part" "$cache/vmlinuz"
  rm -f "$work"/*.deb
}

# busybox, the program, the description of the terminal it is shown in (tmux's) and a
# locale.
initramfs() {
  local root=$work/root terminfo
  mkdir -p "$root"/{bin,dev,etc,opt,proc,sys,usr/share/terminfo/s}
  cp "$(command -v busybox)" "$root/bin/busybox"
  readelf -l "$root/bin/busybox" | grep -q INTERP && fail "busybox is not the static one"
  cp "$program" "$root/bin/kestrawl-diag"
  cp "$here/init" "$root/init"
  cp "$here/watch-status" "$root/bin/watch-status"
  cp "$port_check" "$root/bin/port-check"
  # The ordinary user of the capability run, a member of the group kestrawl, and another
  # user outside it.
  printf '%s\n' root:x:0:0::/:/bin/sh user:x:1000:1000::/:/bin/sh other:x:1002:1002::/:/bin/sh \
    >"$root/etc/passwd"
  printf '%s\n' root:x:0: user:x:1000: other:x:1002: kestrawl:x:1001:user >"$root/etc/group"
  terminfo=$(find /etc/terminfo /lib/terminfo /usr/share/terminfo -path '*/s/screen' 2>/dev/null | head -1)
  [[ -n $terminfo ]] || fail "no terminfo entry for screen"
  cp "$terminfo" "$root/usr/share/terminfo/s/screen"
  # The UTF-8 locale, so that the range names keep their plus-minus sign.
  mkdir -p "$root/usr/lib/locale"
  cp -r /usr/lib/locale/C.utf8 "$root/usr/lib/locale/"
  # setcap with its libraries, to give the program its capability as the package does.
  local lib
  cp "$(command -v setcap)" "$root/bin/setcap"
  for lib in $(ldd "$(command -v setcap)" | grep -o '/[^ ]*'); do
    mkdir -p "$root/$(dirname "$lib")" && cp "$lib" "$root/$lib"
  done
  (cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$work/initrd.gz"
}

boot() {
  e2e_type "qemu-system-x86_64 -accel tcg -machine pc -m 256M -nodefaults -no-user-config \
-display none -no-reboot -kernel $cache/vmlinuz -initrd $work/initrd.gz \
-append 'console=ttyS0 quiet loglevel=0 panic=-1' \
-chardev stdio,id=console,signal=off -serial chardev:console -serial file:$work/status.log \
-chardev null,id=lsb -chardev null,id=msb \
-device isa-debugcon,iobase=0x200,readback=0x12,chardev=lsb \
-device isa-debugcon,iobase=0x201,readback=0x34,chardev=msb \
-chardev null,id=lsb2 -chardev null,id=msb2 \
-device isa-debugcon,iobase=0x300,readback=0x56,chardev=lsb2 \
-device isa-debugcon,iobase=0x301,readback=0x78,chardev=msb2 \
-trace 'memory_region_ops_*' -D $work/trace.log; echo qemu-status=\$?" Enter
  e2e_wait_for '^guest#' 60
}

samples() { grep -c '^sample ' "$work/status.log" 2>/dev/null || true; }
last_sample() { grep '^sample ' "$work/status.log" | tail -1; }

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
  sample=$(last_sample)
  [[ $(field Uid "$sample") == "1000 1000 1000 1000" ]] || fail "Uid $when: $sample"
  [[ $(field Gid "$sample") == "1000 1000 1000 1000" ]] || fail "Gid $when: $sample"
  for set in CapInh CapPrm CapEff CapAmb; do
    [[ $(field $set "$sample") == 0000000000000000 ]] || fail "$set not empty $when: $sample"
  done
  if [[ $how == sudo ]]; then
    [[ -z $(field Groups "$sample") ]] || fail "groups kept $when: $sample"
    [[ $(field CapBnd "$sample") == 0000000000000000 ]] || fail "CapBnd not empty $when: $sample"
  fi
  [[ $(field NoNewPrivs "$sample") == 1 ]] || fail "new privileges still possible $when: $sample"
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

# The helper's two runs read the four kept ports each (the two without a device read FF);
# each run of the program begins with the range code, so its accesses are split there.
check_trace() {
  local accesses runs run
  accesses=$(card_accesses)
  diff <(printf 'in 200 12\nin 201 34\nin 202 FF\nin 203 FF\n%.0s' 1 2) \
    <(sed '/^out 203 00$/,$d' <<<"$accesses") >"$work/trace.diff" ||
    { cat "$work/trace.diff" >&2; fail "the helper's port accesses are not the four kept ports"; }
  runs=$(sed -n '/^out 203 00$/,$p' <<<"$accesses" |
    awk -v dir="$work" '/^out 203 00$/ { n++ } { print > (dir "/run" n) } END { print n + 0 }')
  ((runs == 2)) || fail "$runs runs of the program in the trace, not 2"
  for run in 1 2; do check_run "$work/run$run"; done
}

check_run() {
  local count cycles
  count=$(grep -c . "$1" || true)
  cycles=$(((count - 1) / (2 * 48 * 4)))
  ((cycles >= 2)) || fail "only $count accesses to the card's ports in ${1##*/}"
  diff <(expected_accesses "$cycles") "$1" >"$work/trace.diff" ||
    { head -20 "$work/trace.diff" >&2; fail "the port accesses of ${1##*/} are not those of $cycles cycles"; }
}

# The rights module in the guest: kept ports read, and reading `outside` faults (SIGSEGV,
# status 139), after privileges that are gone and a second grant that the kernel refuses.
check_narrowing() {
  local outside=$1 line
  e2e_type "clear; SUDO_UID=1000 SUDO_GID=1000 port-check 200 $outside; echo check-$outside=\$?" Enter
  e2e_wait_for "^check-$outside=" 10
  for line in 'Uid: 1000 1000 1000 1000' 'CapPrm: 0000000000000000' 'CapEff: 0000000000000000' 'NoNewPrivs: 1'; do
    screen | grep -qx "$line" || fail "the helper's privilege after the drop is not '$line'"
  done
  screen | grep -qx 'asked again: Operation not permitted' || fail "a second grant was not refused"
  screen | grep -qx 'read 200: 12' || fail "the card's first port did not read"
  screen | grep -qx 'read 201: 34' || fail "the card's second port did not read"
  screen | grep -qx "reading $outside" || fail "the helper did not get to port $outside"
  screen | grep -q "^read $outside:" && fail "port $outside read after the narrowing"
  screen | grep -qx "check-$outside=139" || fail "reading port $outside did not fault"
}

# One run of the program from the dialogue to ESC: `how` is sudo or capability.
run_program() {
  local how=$1 command=$2
  e2e_type "clear; $command; echo status-$how=\$?" Enter
  e2e_wait_for 'Please enter the Base Address for your card \(in hex\)' 30
  wait_for_samples "$(samples)" 2
  check_unprivileged "at the dialogue ($how)" "$how"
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
  sleep 2.5  # a second cycle at least
  e2e_type Escape
  e2e_wait_for "^status-$how=0" 15
}

# Two cycles without a terminal, as sudo starts it, recorded to a file: every row holds the
# second card's bytes, and the file is the sudo user's.
run_headless() {
  e2e_type "clear; mkdir -p -m 1777 /tmp; SUDO_UID=1000 SUDO_GID=1000 kestrawl-diag --cycles 2 \
--base 300 --record /tmp/cycles.csv 2>/dev/null; echo headless=\$?" Enter
  e2e_wait_for '^headless=' 20
  screen | grep -qx 'headless=0' || fail "the run without a terminal failed"
  e2e_type "clear; stat -c 'owner %u:%g' /tmp/cycles.csv; cut -d, -f5,7-12 /tmp/cycles.csv | \
sort | uniq -c | awk '{ print \"rows\", \$1, \$2 }'; echo listed" Enter
  e2e_wait_for '^listed' 10
  local line
  for line in 'owner 1000:1000' 'rows 1 table,byte_0,byte_1,word,reading_hex,reading,base' \
    'rows 96 high-first,56,78,5678,0567,1383,300' 'rows 96 manual,56,78,7856,0785,1925,300'; do
    screen | grep -qxF -- "$line" || fail "the recording in the virtual PC lacks '$line'"
  done
}

kernel_image
initramfs
e2e_start
boot
e2e_type "stty rows 50 cols 80; watch-status &" Enter
check_narrowing 204
check_narrowing 1FF
run_program sudo "SUDO_UID=1000 SUDO_GID=1000 kestrawl-diag"
# As the Debian package sets it up: the group first, then the mode, then the capability
# (chgrp would clear it). A member of the group kestrawl runs it; anyone else is refused by
# the file mode. A file capability needs a file system with extended attributes: a tmpfs.
e2e_type "clear; mount -t tmpfs tmpfs /opt && cp /bin/kestrawl-diag /opt && \
chgrp kestrawl /opt/kestrawl-diag && chmod 0750 /opt/kestrawl-diag && \
setcap cap_sys_rawio+ep /opt/kestrawl-diag; echo prepared=\$?" Enter
e2e_wait_for '^prepared=0' 10
e2e_type "clear; su other -c /opt/kestrawl-diag; echo other-status=\$?" Enter
e2e_wait_for '^other-status=' 10
screen | grep -qx 'other-status=126' || fail "the user outside the group kestrawl was not refused"
run_program capability "su -p user -c /opt/kestrawl-diag"
run_headless
e2e_type "poweroff -f" Enter
e2e_wait_for 'qemu-status=0' 30
check_trace 2
echo "ok"
