# shellcheck shell=bash
# The guest's kernel for the virtual-PC tests: only the kernel image of Debian's kernel
# package (the package itself, with its modules, is never installed), kept in the cache so
# that later runs need no download. Sourced by a test that has `fail` (tests/e2e/lib.sh).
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
