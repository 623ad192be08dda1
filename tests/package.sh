#!/usr/bin/env bash
# cmake --install puts the three programs and the manual pages in their places, with the
# paths of the prefix in the pages; cpack makes a Debian package of the same that lintian passes, and
# whose postinst gives the program to the group kestrawl, mode 0750, before it gives it the
# capability (changing the group would clear it).
#
# Usage: package.sh BUILD-DIRECTORY
set -euo pipefail
build=$(cd "$1" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
# This shell's alone: a background child killed before it execs runs the EXIT trap too.
trap '[[ $BASHPID != "$$" ]] || rm -rf "$work"' EXIT
version=$("$build/kestrawl-diag" --version | cut -d' ' -f2)

# The manual page as installed: its header and the setcap line it tells the user to type.
check_page() {
  local page=$1 bindir=$2 text
  text=$(zcat "$page") || fail "$page is not gzipped"
  grep -q "^\.TH KESTRAWL-DIAG 1 \"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\" \"kestrawl-diag $version\"" <<<"$text" ||
    fail "$page has no date and version in its header"
  grep -q "setcap cap_sys_rawio+ep $bindir/kestrawl-diag\$" <<<"$text" ||
    fail "$page does not name $bindir/kestrawl-diag"
  ! grep -q '@[A-Z_]*@' <<<"$text" || fail "$page has unfilled fields: $(grep -o '@[A-Z_]*@' <<<"$text" | head -1)"
  # Every option either program's --help lists has its own entry: a tag that starts with it.
  local entries option
  entries=$(sed -n '/^\.TP/{n; s/\\-/-/g; s/^\.B[IR]* \(--[a-z-]*\).*/\1/p}' <<<"$text")
  for option in $({ "$build/kestrawl-diag" --help; "$build/kestrawl-diag-sim" --help; } | grep -o '^  --[a-z-]*'); do
    grep -qx -- "$option" <<<"$entries" || fail "$page has no entry for $option"
  done
  if command -v man >/dev/null; then
    # Justified lines take their spaces where the filling puts them: squeezed before the look,
    # at the whole page (grep -q would end the pipe early, failing it under pipefail).
    local rendered
    rendered=$(man -l "$page" 2>&1 | tr -s ' ')
    grep -q 'sudo adduser' <<<"$rendered" || fail "$page does not read"
  fi
}

# The page program's manual page: its header, and an entry for every option its --help
# lists, short or long.
check_report_page() {
  local page=$1 text entries option
  text=$(zcat "$page") || fail "$page is not gzipped"
  grep -q "^\.TH KESTRAWL-DIAG-REPORT 1 \"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\" \"kestrawl-diag $version\"" <<<"$text" ||
    fail "$page has no date and version in its header"
  ! grep -q '@[A-Z_]*@' <<<"$text" || fail "$page has unfilled fields"
  entries=$(sed -n '/^\.TP/{n; s/\\-/-/g; p}' <<<"$text" | grep -o -- '-[-a-z]*')
  for option in $("$build/kestrawl-diag-report" --help | grep -o -- '^  -[^ ]*\( --[a-z-]*\)\?' | tr -d ','); do
    grep -qx -- "$option" <<<"$entries" || fail "$page has no entry for $option"
  done
  if command -v man >/dev/null; then
    local rendered
    rendered=$(man -l "$page" 2>&1 | tr -s ' \n' '  ')
    grep -q 'The page needs nothing else' <<<"$rendered" || fail "$page does not read"
  fi
}

check_install() {
  local root=$work/install
  DESTDIR=$root cmake --install "$build" --prefix /usr/local >/dev/null
  for file in bin/kestrawl-diag bin/kestrawl-diag-sim bin/kestrawl-diag-report \
    share/man/man1/kestrawl-diag.1.gz share/man/man1/kestrawl-diag-report.1.gz; do
    [[ -f $root/usr/local/$file ]] || fail "cmake --install left out $file"
  done
  [[ -x $root/usr/local/bin/kestrawl-diag ]] || fail "kestrawl-diag is not executable"
  [[ $(readlink "$root/usr/local/share/man/man1/kestrawl-diag-sim.1.gz") == kestrawl-diag.1.gz ]] ||
    fail "kestrawl-diag-sim's page is not a link to kestrawl-diag's"
  [[ ! -e $root/usr/local/share/doc ]] || fail "cmake --install put in the Debian package's papers"
  check_page "$root/usr/local/share/man/man1/kestrawl-diag.1.gz" /usr/local/bin
  check_report_page "$root/usr/local/share/man/man1/kestrawl-diag-report.1.gz"
}

make_package() {
  command -v dpkg-shlibdeps >/dev/null || fail "no dpkg-shlibdeps: apt-get install dpkg-dev"
  command -v file >/dev/null || fail "no file, which cpack needs: apt-get install file"
  (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
  deb=$(echo "$work"/deb/kestrawl-diag_*.deb)
  [[ -f $deb ]] || fail "no package made"
}

# Every file of the package, its mode and owner as dpkg unpacks it.
check_contents() {
  local listing expected
  listing=$(dpkg-deb -c "$deb" | awk '!/^d/ { print $1, $2, $6, $7, $8 }')
  expected="-rwxr-xr-x root/root ./usr/bin/kestrawl-diag
-rwxr-xr-x root/root ./usr/bin/kestrawl-diag-report
-rwxr-xr-x root/root ./usr/bin/kestrawl-diag-sim
-rw-r--r-- root/root ./usr/share/doc/kestrawl-diag/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/kestrawl-diag/copyright
-rw-r--r-- root/root ./usr/share/lintian/overrides/kestrawl-diag
-rw-r--r-- root/root ./usr/share/man/man1/kestrawl-diag-report.1.gz
lrwxrwxrwx root/root ./usr/share/man/man1/kestrawl-diag-sim.1.gz -> kestrawl-diag.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/kestrawl-diag.1.gz"
  diff <(echo "$expected") <(sort -k3 <<<"$listing" | sed 's/ *$//') >&2 ||
    fail "the package's files are not the expected ones"

  local root=$work/root
  dpkg-deb -x "$deb" "$root"
  for program in kestrawl-diag kestrawl-diag-sim kestrawl-diag-report; do
    readelf -S "$root/usr/bin/$program" | grep -Eq '\.(symtab|debug_info)' && fail "$program is not stripped"
  done
  check_page "$root/usr/share/man/man1/kestrawl-diag.1.gz" /usr/bin
  check_report_page "$root/usr/share/man/man1/kestrawl-diag-report.1.gz"
  head -1 "$root/usr/share/doc/kestrawl-diag/copyright" | grep -q '^Format: .*copyright-format/1.0/$' ||
    fail "the copyright file is not in the machine-readable format"
  grep -q '^License: Expat$' "$root/usr/share/doc/kestrawl-diag/copyright" || fail "no licence in copyright"
  zcat "$root/usr/share/doc/kestrawl-diag/changelog.Debian.gz" | head -1 |
    grep -q "^kestrawl-diag ($(dpkg-deb -f "$deb" Version))" || fail "the changelog is not at the package's version"
}

check_control() {
  [[ $(dpkg-deb -f "$deb" Version) =~ ^$version-[0-9]+$ ]] || fail "version $(dpkg-deb -f "$deb" Version) has no Debian revision"
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -q 'libtinfo6' <<<"$depends" || fail "the package does not depend on the terminfo library"
  grep -q 'adduser' <<<"$depends" || fail "the package does not depend on adduser, which its postinst calls"
  [[ $(dpkg-deb -f "$deb" Recommends) == libcap2-bin ]] || fail "the package does not recommend setcap's package"
  dpkg-deb -f "$deb" Description | awk 'length > 80 { exit 1 }' || fail "a description line is over 80 columns"
}

# Stand-ins for the commands the maintainer scripts run, each writing its call to the log.
# FAKE_FAIL names one that fails; FAKE_OVERRIDE makes dpkg-statoverride know the program,
# with that mode.
make_fakes() {
  mkdir -p "$work/fakes"
  for tool in addgroup delgroup chown chmod setcap dpkg-statoverride; do
    cat >"$work/fakes/$tool" <<EOF
#!/bin/sh
echo "$tool \$*" >>"\$FAKE_LOG"
if [ "$tool" = dpkg-statoverride ]; then
  [ -n "\$FAKE_OVERRIDE" ] || exit 1
  echo "root kestrawl \$FAKE_OVERRIDE /usr/bin/kestrawl-diag"
fi
[ "$tool" != "\$FAKE_FAIL" ]
EOF
    chmod +x "$work/fakes/$tool"
  done
}

# One maintainer script run with only the stand-ins on PATH: what it called, what it said.
run_script() {
  local script=$1 action=$2 fakes=$3 fail_tool=$4 override=$5 status
  rm -f "$work/log" "$work/said"
  mkdir -p "$work/path.$fakes"
  for tool in $fakes; do ln -sf "$work/fakes/$tool" "$work/path.$fakes/"; done
  status=0
  env -i PATH="$work/path.$fakes" FAKE_LOG="$work/log" FAKE_FAIL="$fail_tool" FAKE_OVERRIDE="$override" \
    /bin/sh "$work/control/$script" "$action" 2>"$work/said" || status=$?
  ((status == 0)) || fail "$script $action ended with $status: $(cat "$work/said")"
  touch "$work/log"
}

check_maintainer_scripts() {
  dpkg-deb -e "$deb" "$work/control"
  make_fakes
  local all="addgroup delgroup chown chmod setcap dpkg-statoverride"
  local group="addgroup --quiet --system kestrawl"
  local list="dpkg-statoverride --list /usr/bin/kestrawl-diag"
  local owner="chown root:kestrawl /usr/bin/kestrawl-diag"$'\n'"chmod 0750 /usr/bin/kestrawl-diag"
  local cap="setcap cap_sys_rawio+ep /usr/bin/kestrawl-diag"
  # script, action, the tools there, the one that fails, an override; calls; what it says
  local -a cases=(
    "postinst|configure|$all|||$group"$'\n'"$list"$'\n'"$owner"$'\n'"$cap|"
    "postinst|configure|$all|setcap||$group"$'\n'"$list"$'\n'"$owner"$'\n'"$cap|setcap failed.*sudo"
    "postinst|configure|${all/setcap/}|||$group"$'\n'"$list"$'\n'"$owner|setcap is missing.*libcap2-bin.*sudo"
    "postinst|configure|$all||0750|$group"$'\n'"$list"$'\n'"$cap|"
    # An override that lets every user run the program: no capability, one line why, and
    # one set before taken off; an override that lets others read only is like 0750.
    "postinst|configure|$all||0755|$group"$'\n'"$list"$'\n'"setcap -r /usr/bin/kestrawl-diag|mode 0755\\) lets every user run it, so it gets no CAP_SYS_RAWIO.*dpkg-reconfigure"
    "postinst|configure|$all||4711|$group"$'\n'"$list"$'\n'"setcap -r /usr/bin/kestrawl-diag|mode 4711\\) lets every user run it"
    "postinst|configure|${all/setcap/}||0755|$group"$'\n'"$list|lets every user run it"
    "postinst|configure|$all||0754|$group"$'\n'"$list"$'\n'"$cap|"
    "postinst|abort-upgrade|$all||||"
    "postrm|purge|$all|||delgroup --quiet --system kestrawl|"
    "postrm|purge|${all/delgroup/}||||"
    "postrm|remove|$all||||"
  )
  local entry script action fakes fail_tool override calls said
  for entry in "${cases[@]}"; do
    IFS='|' read -r -d '' script action fakes fail_tool override calls said <<<"$entry" || true
    said=${said%$'\n'}
    run_script "$script" "$action" "$fakes" "$fail_tool" "$override"
    diff <(echo -n "${calls:+$calls$'\n'}") "$work/log" >&2 ||
      fail "$script $action (failing: ${fail_tool:-none}, override: ${override:-no}) made other calls"
    if [[ -z $said ]]; then
      [[ ! -s $work/said ]] || fail "$script $action said: $(cat "$work/said")"
    else
      grep -Eq "$said" "$work/said" || fail "$script $action did not say /$said/: $(cat "$work/said")"
    fi
  done
}

check_lintian() {
  command -v lintian >/dev/null || { echo "lintian is not installed; the package is not checked by it"; return; }
  lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian finds errors in the package"; }
  cat "$work/lintian.log"
}

check_install
make_package
check_contents
check_control
check_maintainer_scripts
check_lintian
echo "ok"
