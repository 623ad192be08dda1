#!/usr/bin/env bash
# cmake --install puts both programs and the manual page in their places, and cpack makes a
# Debian package holding the same.
set -euo pipefail
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/usr" >/dev/null
for file in bin/kestrawl-diag bin/kestrawl-diag-sim share/man/man1/kestrawl-diag.1 \
  share/man/man1/kestrawl-diag-sim.1; do
  [[ -f $work/usr/$file ]] || fail "cmake --install left out $file"
done
[[ -x $work/usr/bin/kestrawl-diag ]] || fail "kestrawl-diag is not executable"
if command -v man >/dev/null; then
  man -l "$work/usr/share/man/man1/kestrawl-diag.1" 2>&1 | grep -q 'setcap cap_sys_rawio+ep' ||
    fail "the manual page does not read"
fi

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(echo "$work"/deb/kestrawl-diag_*.deb)
[[ -f $deb ]] || fail "no package made"
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/kestrawl-diag ./usr/bin/kestrawl-diag-sim \
  ./usr/share/man/man1/kestrawl-diag.1 ./usr/share/man/man1/kestrawl-diag-sim.1; do
  grep -q " $file\$" <<<"$contents" || fail "the package lacks $file"
done
dpkg-deb -f "$deb" Depends | grep -q 'libncursesw6' || fail "the package does not depend on ncurses"
echo "ok"
