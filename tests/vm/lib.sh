# shellcheck shell=bash
# What the virtual-PC tests share: the guest's kernel, the base of its initramfs, QEMU's
# command line, the program's install as the Debian package makes it, and the skip. Sourced
# by a test that has `fail` and the terminal (tests/e2e/lib.sh).

# setcap is in /sbin.
PATH=$PATH:/usr/sbin:/sbin

# vm_skip TEST REASON: the test cannot run here: skipped (77), not passed. The reason also
# goes where ctest shows it after its summary.
vm_skip() {
  echo "SKIP: $2"
  [[ -z ${KESTRAWL_SKIP_LOG:-} ]] || echo "$1 skipped: $2" >>"$KESTRAWL_SKIP_LOG"
  exit 77
}

# The guest's kernel: only the kernel image of Debian's kernel package (the package itself,
# with its modules, is never installed), kept in the cache so that later runs need no
# download.
#
# vm_kernel_image CACHE-DIRECTORY WORK-DIRECTORY: leaves CACHE-DIRECTORY/vmlinuz.
vm_kernel_image() {
  local cache=$1 work=$2 package
  [[ -s $cache/vmlinuz ]] && return
  mkdir -p "$cache"
  package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/ { print $2; exit }')
  [[ -n $package ]] || fail "apt-cache knows no linux-image-amd64; run apt-get update"
  (cd "$work" && apt-get download -q "$package" >"$work/apt.log" 2>&1) ||
    { cat "$work/apt.log" >&2; fail "cannot download $package with apt-get"; }
  dpkg-deb --fsys-tarfile "$work"/"$package"_*.deb | tar -x -C "$work" --wildcards './boot/vmlinuz-*'
  # A name of its own while it is written, as another test may fetch it at the same time.
  mv "$work"/boot/vmlinuz-* "$cache/vmlinuz.$$" && mv "$cache/vmlinuz.$$" "$cache/vmlinuz"
  rm -rf "${work:?}"/*.deb "${work:?}/boot"
}

# vm_terminfo ROOT NAME: the host's description of the terminal NAME ("screen"), in ROOT.
vm_terminfo() {
  local root=$1 name=$2 entry
  entry=$(find /etc/terminfo /lib/terminfo /usr/share/terminfo -path "*/${name:0:1}/$name" 2>/dev/null | head -1)
  [[ -n $entry ]] || fail "no terminfo entry for $name"
  mkdir -p "$root/usr/share/terminfo/${name:0:1}"
  cp "$entry" "$root/usr/share/terminfo/${name:0:1}/$name"
}

# vm_initramfs_base ROOT PROGRAM: the guest's system in ROOT: busybox (the static one), the
# first process (init), PROGRAM as /bin/kestrawl-diag, root and the user 1000, a member of
# the group kestrawl; the description of the terminal it is shown in (tmux's), the UTF-8
# locale, so that the range names keep their plus-minus sign, and setcap with its
# libraries, to give the program its capability as the package does.
vm_initramfs_base() {
  local root=$1 program=$2 lib
  mkdir -p "$root"/{bin,dev,etc,opt,proc,sys,usr/lib/locale}
  cp "$(command -v busybox)" "$root/bin/busybox"
  readelf -l "$root/bin/busybox" | grep -q INTERP && fail "busybox is not the static one"
  cp "$(dirname "${BASH_SOURCE[0]}")/init" "$root/init"
  cp "$program" "$root/bin/kestrawl-diag"
  printf '%s\n' root:x:0:0::/:/bin/sh user:x:1000:1000::/:/bin/sh >"$root/etc/passwd"
  printf '%s\n' root:x:0: user:x:1000: kestrawl:x:1001:user >"$root/etc/group"
  vm_terminfo "$root" screen
  cp -r /usr/lib/locale/C.utf8 "$root/usr/lib/locale/"
  cp "$(command -v setcap)" "$root/bin/setcap"
  for lib in $(ldd "$(command -v setcap)" | grep -o '/[^ ]*'); do
    mkdir -p "$root/$(dirname "$lib")" && cp "$lib" "$root/$lib"
  done
}

# vm_initramfs_pack ROOT FILE: ROOT as the initramfs FILE.
vm_initramfs_pack() {
  (cd "$1" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$2"
}

# vm_boot KERNEL INITRAMFS QEMU [OPTION...]: QEMU (its command, and options of its own)
# started in the terminal on a PC with KERNEL and INITRAMFS, the terminal as its first
# serial port, the guest's console, and OPTION... after that (further serial ports, the
# devices); waits for the guest's shell. Its status is shown when it ends (vm_poweroff).
vm_boot() {
  local kernel=$1 initramfs=$2 qemu=$3
  shift 3
  e2e_type "$qemu -accel tcg -machine pc -m 256M -nodefaults -no-user-config -display none \
-no-reboot -kernel $kernel -initrd $initramfs -append 'console=ttyS0 quiet loglevel=0 panic=-1' \
-chardev stdio,id=console,signal=off -serial chardev:console $*; echo qemu-status=\$?" Enter
  e2e_wait_for '^guest#' 60
}

vm_poweroff() {
  e2e_type "poweroff -f" Enter
  e2e_wait_for 'qemu-status=0' 30
}

# The program installed as the Debian package sets it up: the group first, then the mode,
# then the capability (chgrp would clear it), so that a member of the group kestrawl runs it
# and anyone else is refused by the file mode. A file capability needs a file system with
# extended attributes: a tmpfs on /opt.
vm_install_capability() {
  e2e_type "clear; mount -t tmpfs tmpfs /opt && cp /bin/kestrawl-diag /opt && \
chgrp kestrawl /opt/kestrawl-diag && chmod 0750 /opt/kestrawl-diag && \
setcap cap_sys_rawio+ep /opt/kestrawl-diag; echo prepared=\$?" Enter
  e2e_wait_for '^prepared=0' 10
}
