#!/usr/bin/env bash
# kestrawl-diag on real I/O ports, in a virtual PC: Debian's own kernel boots in QEMU with
# an initramfs holding busybox and the statically linked program, and the card is two
# isa-debugcon devices at 0x200 and 0x201 that read back 0x12 and 0x34. The program runs on
# the guest's serial console in a real terminal, as root the way sudo starts it. QEMU
# records every port access; the test checks them one by one, the rows on the screen, and
# the program's identity and capabilities before and after it takes the ports. It then runs
# again as a member of the group kestrawl, with the program given to that group, mode 0750,
# and then the capability, as the Debian package sets it up; a user outside the group is
# refused by the file mode.
#
# Usage: real_ports.sh STATIC-PROGRAM CACHE-DIRECTORY
set -euo pipefail
program=$1 cache=$2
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
  mkdir -p "$root"/{bin,dev,proc,sys,usr/share/terminfo/s}
  cp "$(command -v busybox)" "$root/bin/busybox"
  readelf -l "$root/bin/busybox" | grep -q INTERP && fail "busybox is not the static one"
  cp "$program" "$root/bin/kestrawl-diag"
  cp "$here/init" "$root/init"
  cp "$here/watch-status" "$root/bin/watch-status"
  terminfo=$(find /etc/terminfo /lib/terminfo /usr/share/terminfo -path '*/s/screen' 2>/dev/null | head -1)
  [[ -n $terminfo ]] || fail "no terminfo entry for screen"
  cp "$terminfo" "$root/usr/share/terminfo/s/screen"
  # The UTF-8 locale, so that the range names keep their plus-minus sign.
  mkdir -p "$root/usr/lib/locale"
  cp -r /usr/lib/locale/C.utf8 "$root/usr/lib/locale/"
  # setcap with its libraries, and the users: a member of the group kestrawl and another.
  local lib
  cp "$(command -v setcap)" "$root/bin/setcap"
  for lib in $(ldd "$(command -v setcap)" | grep -o '/[^ ]*'); do
    mkdir -p "$root/$(dirname "$lib")" && cp "$lib" "$root/$lib"
  done
  mkdir -p "$root/etc"
  printf '%s\n' root:x:0:0::/:/bin/sh member:x:1000:1000::/:/bin/sh other:x:1002:1002::/:/bin/sh \
    >"$root/etc/passwd"
  printf '%s\n' root:x:0: member:x:1000: other:x:1002: kestrawl:x:1001:member >"$root/etc/group"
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

check_started_as_root() {
  wait_for_samples 0 1
  local sample
  sample=$(last_sample)
  [[ $(field Uid "$sample") == "0 0 0 0" ]] || fail "did not start as root: $sample"
  [[ $(field CapEff "$sample") != 0000000000000000 ]] || fail "started without capabilities: $sample"
}

check_unprivileged() {
  local sample set
  sample=$(last_sample)
  [[ $(field Uid "$sample") == "1000 1000 1000 1000" ]] || fail "Uid while scanning: $sample"
  [[ $(field Gid "$sample") == "1000 1000 1000 1000" ]] || fail "Gid while scanning: $sample"
  [[ -z $(field Groups "$sample") ]] || fail "groups kept while scanning: $sample"
  for set in CapInh CapPrm CapEff CapBnd CapAmb; do
    [[ $(field $set "$sample") == 0000000000000000 ]] || fail "$set not empty while scanning: $sample"
  done
  [[ $(field NoNewPrivs "$sample") == 1 ]] || fail "new privileges still possible: $sample"
}

# The card's four ports in the trace, as "out 203 00" and "in 200 12".
card_accesses() {
  sed -nE "s/^memory_region_ops_(read|write) .* addr 0x(20[0-3]) value 0x([0-9a-f]+) size 1 .*/\\1 \\2 \\3/p" \
    "$work/trace.log" | while read -r op port value; do
    printf '%s %s %02X\n' "${op/write/out}" "$port" "0x$value"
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

# Each run of the program begins with the range code; the runs are checked one by one.
check_trace() {
  local runs=$1 run accesses count cycles
  card_accesses | awk -v to="$work/run" '$0 == "out 203 00" { n++ } { print > (to n) }'
  for ((run = 1; run <= runs; run++)); do
    accesses=$(cat "$work/run$run" 2>/dev/null || true)
    count=$(grep -c . <<<"$accesses" || true)
    cycles=$(((count - 1) / (2 * 48 * 4)))
    ((cycles >= 2)) || fail "only $count accesses to the card's ports in run $run"
    diff <(expected_accesses "$cycles") <(echo "$accesses") >"$work/trace.diff" ||
      { head -20 "$work/trace.diff" >&2; fail "run $run's port accesses are not those of $cycles cycles"; }
  done
  [[ ! -e $work/run$((runs + 1)) ]] || fail "more than $runs runs reached the card's ports"
}

# A member of the group starts with the file's capability alone (checked in the dialogue,
# before the ports are taken), and scans with none.
check_member_started() {
  local sample
  # A sample is whole once the next one has begun.
  wait_for_samples "$1" 2
  sample=$(grep '^sample ' "$work/status.log" | sed -n "$(($1 + 1))p")
  [[ $(field Uid "$sample") == "1000 1000 1000 1000" ]] || fail "the member's Uid: $sample"
  [[ $(field CapEff "$sample") == 0000000000020000 ]] || fail "the member started without CAP_SYS_RAWIO: $sample"
}

check_member_scanning() {
  local sample set
  wait_for_samples "$(samples)" 3
  sample=$(grep '^sample ' "$work/status.log" | tail -2 | head -1)
  for set in CapInh CapPrm CapEff CapAmb; do
    [[ $(field $set "$sample") == 0000000000000000 ]] || fail "$set of the member not empty while scanning: $sample"
  done
  [[ $(field NoNewPrivs "$sample") == 1 ]] || fail "new privileges still possible for the member: $sample"
}

kernel_image
initramfs
e2e_start
boot
e2e_type "stty rows 50 cols 80; watch-status & SUDO_UID=1000 SUDO_GID=1000 kestrawl-diag; echo status=\$?" Enter
e2e_wait_for 'Please enter the Base Address for your card \(in hex\)' 30
check_started_as_root
e2e_type Enter
e2e_wait_for '^Press any key to start' 10
e2e_type Space
e2e_wait_for '^05 12 34 1234 0123 {21}05 12 34 3412 0341 ' 20
[[ $(screen | sed -n 8p | cut -c 1-57) == "05 12 34 1234 0123                     05 12 34 3412 0341" ]] ||
  fail "channel 5 is not on row 8 in both tables"
e2e_wait_for '^47 12 34 1234 0123 {21}47 12 34 3412 0341$' 5
screen | grep -q 'Now:±5V' || fail "no Now line"
wait_for_samples "$(samples)" 2
check_unprivileged
sleep 2.5  # a second cycle at least
e2e_type Escape
e2e_wait_for '^status=0' 15

# The group first, then the mode, then the capability: chgrp would clear it.
e2e_type "clear; chgrp kestrawl /bin/kestrawl-diag; chmod 0750 /bin/kestrawl-diag; \
setcap cap_sys_rawio+ep /bin/kestrawl-diag; su other -c kestrawl-diag; echo other-status=\$?" Enter
e2e_wait_for '^other-status=126' 10
screen | grep -q 'Permission denied' || fail "the user outside the group was not refused by the file mode"
since=$(samples)
e2e_type "clear; su member -c kestrawl-diag; echo member-status=\$?" Enter
e2e_wait_for 'Please enter the Base Address for your card \(in hex\)' 30
check_member_started "$since"
e2e_type Enter
e2e_wait_for '^Press any key to start' 10
e2e_type Space
e2e_wait_for '^47 12 34 1234 0123 {21}47 12 34 3412 0341$' 20
check_member_scanning
sleep 2.5  # a second cycle at least
e2e_type Escape
e2e_wait_for '^member-status=0' 15
e2e_type "poweroff -f" Enter
e2e_wait_for 'qemu-status=0' 30
check_trace 2
echo "ok"
