#!/usr/bin/env bash
# cmake --install puts the three programs and the manual pages in their places, with the
# paths of the prefix in the pages; cpack makes a Debian package of the same that lintian passes, and
# whose postinst gives the program to the group kestrawl, mode 0750, before it gives it the
# capability (changing the group would clear it).
#
# With `dpkg`, instead: the package with real dpkg in a root of its own (check_with_dpkg).
#
# Usage: package.sh BUILD-DIRECTORY [dpkg]
set -euo pipefail
build=$(cd "$1" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
# Skipped (77), with the reason where ctest shows it after its summary.
skip() {
  echo "SKIP: $*"
  [[ -z ${KESTRAWL_SKIP_LOG:-} ]] || echo "package_dpkg skipped: $*" >>"$KESTRAWL_SKIP_LOG"
  exit 77
}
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
  [[ $(dpkg-deb -f "$deb" Recommends) == "libcap2-bin, libpq5" ]] || fail "the package does not recommend setcap's package and libpq"
  dpkg-deb -f "$deb" Description | awk 'length > 80 { exit 1 }' || fail "a description line is over 80 columns"
}

# Stand-ins for the commands the maintainer scripts run, each writing its call to the log.
# FAKE_FAIL names one that fails; FAKE_GROUP is the group database's entry for kestrawl
# (none when empty); FAKE_OVERRIDE makes dpkg-statoverride know the program, with that
# owner, group and mode; FAKE_STAT is the file's owner's id, group and mode as stat gives them.
make_fakes() {
  mkdir -p "$work/fakes"
  for tool in addgroup delgroup chown chmod setcap dpkg-statoverride getent stat; do
    cat >"$work/fakes/$tool" <<EOF
#!/bin/sh
echo "$tool \$*" >>"\$FAKE_LOG"
case $tool in
dpkg-statoverride)
  [ -n "\$FAKE_OVERRIDE" ] || exit 1
  echo "\$FAKE_OVERRIDE /usr/bin/kestrawl-diag" ;;
getent)
  [ -n "\$FAKE_GROUP" ] || exit 2
  echo "\$FAKE_GROUP" ;;
stat)
  if [ "\$2" = %U ]; then echo user; else echo "\$FAKE_STAT"; fi ;;
esac
[ "$tool" != "\$FAKE_FAIL" ]
EOF
    chmod +x "$work/fakes/$tool"
  done
}

# One maintainer script run with only the stand-ins (and the text tools) on PATH: what it
# called, what it said.
run_script() {
  local script=$1 action=$2 fakes=$3 fail_tool=$4 group=$5 override=$6 stat=$7 status tool
  rm -f "$work/log" "$work/said"
  mkdir -p "$work/path.$fakes"
  for tool in $fakes; do ln -sf "$work/fakes/$tool" "$work/path.$fakes/"; done
  for tool in cut awk head; do ln -sf "$(command -v $tool)" "$work/path.$fakes/"; done
  status=0
  env -i PATH="$work/path.$fakes" FAKE_LOG="$work/log" FAKE_FAIL="$fail_tool" FAKE_GROUP="$group" \
    FAKE_OVERRIDE="$override" FAKE_STAT="$stat" \
    /bin/sh "$work/control/$script" "$action" 2>"$work/said" || status=$?
  ((status == 0)) || fail "$script $action ended with $status: $(cat "$work/said")"
  touch "$work/log"
}

check_maintainer_scripts() {
  dpkg-deb -e "$deb" "$work/control"
  make_fakes
  local all="addgroup delgroup chown chmod setcap dpkg-statoverride getent stat"
  local file=/usr/bin/kestrawl-diag
  local look="getent group kestrawl" made="addgroup --quiet --system kestrawl"
  local list="dpkg-statoverride --list $file" stat="stat -c %u %G %a $file"
  local owner="chown root:kestrawl $file"$'\n'"chmod 0750 $file"
  local cap="setcap cap_sys_rawio+ep $file" off="setcap -r $file"
  local system="kestrawl:x:120:" site="kestrawl:x:1500:"
  # The override's chown and chmod, then the look at the file.
  applied() { echo "chown $1 $file"$'\n'"chmod $2 $file"$'\n'"$stat"; }
  # script, action, the tools there, the one that fails, the group's entry, an override,
  # the file as stat finds it; calls; what it says
  local -a cases=(
    "postinst|configure|$all||||0 kestrawl 750|$look"$'\n'"$made"$'\n'"$list"$'\n'"$owner"$'\n'"$stat"$'\n'"$cap|"
    "postinst|configure|$all|setcap|||0 kestrawl 750|$look"$'\n'"$made"$'\n'"$list"$'\n'"$owner"$'\n'"$stat"$'\n'"$cap|setcap failed.*sudo"
    "postinst|configure|${all/setcap/}||||0 kestrawl 750|$look"$'\n'"$made"$'\n'"$list"$'\n'"$owner"$'\n'"$stat|setcap is missing.*libcap2-bin.*sudo"
    # A system group of that name is taken; a site's own is not, and the file stays as it is.
    "postinst|configure|$all||$system||0 kestrawl 750|$look"$'\n'"$list"$'\n'"$owner"$'\n'"$stat"$'\n'"$cap|"
    "postinst|configure|$all||$site||0 root 755|$look"$'\n'"$list"$'\n'"$off|group kestrawl \\(gid 1500\\) already exists and is not a system group.*no CAP_SYS_RAWIO.*dpkg-reconfigure"
    # An override naming a site's own group is the administrator's: applied and judged as any.
    "postinst|configure|$all||$site|root kestrawl 0750|0 kestrawl 750|$look"$'\n'"$list"$'\n'"$(applied root:kestrawl 0750)"$'\n'"$cap|"
    "postinst|configure|$all||$site|root root 0755|0 root 755|$look"$'\n'"$list"$'\n'"$(applied root:root 0755)"$'\n'"$off|lets every user run it.*for a group of its own, make it root:GROUP 0750"
    # An override is applied, then the file judged as it is.
    "postinst|configure|$all||$system|root lab 0750|0 lab 750|$look"$'\n'"$list"$'\n'"$(applied root:lab 0750)"$'\n'"$cap|"
    "postinst|configure|$all||$system|root kestrawl 0755|0 kestrawl 755|$look"$'\n'"$list"$'\n'"$(applied root:kestrawl 0755)"$'\n'"$off|statoverride of $file \\(mode 755\\) lets every user run it, so it gets no CAP_SYS_RAWIO.*dpkg-reconfigure"
    "postinst|configure|$all||$system|root kestrawl 4711|0 kestrawl 4711|$look"$'\n'"$list"$'\n'"$(applied root:kestrawl 4711)"$'\n'"$off|mode 4711\\) lets every user run it"
    "postinst|configure|$all||$system|root kestrawl 0700|0 kestrawl 700|$look"$'\n'"$list"$'\n'"$(applied root:kestrawl 0700)"$'\n'"$off|mode 700\\) lets no group run it"
    # stat gives a mode in as few digits as it needs.
    "postinst|configure|$all||$system|root kestrawl 0050|0 kestrawl 50|$look"$'\n'"$list"$'\n'"$(applied root:kestrawl 0050)"$'\n'"$cap|"
    "postinst|configure|$all||$system|root kestrawl 0001|0 kestrawl 1|$look"$'\n'"$list"$'\n'"$(applied root:kestrawl 0001)"$'\n'"$off|mode 1\\) lets every user run it"
    # Ids without a name, as dpkg writes them, as chown takes them.
    "postinst|configure|$all||$system|#0 #1500 0750|0 UNKNOWN 750|$look"$'\n'"$list"$'\n'"$(applied +0:+1500 0750)"$'\n'"$cap|"
    # An override that cannot be applied: no capability, the package configured.
    "postinst|configure|$all|chown|$system|root lab 0750||$look"$'\n'"$list"$'\n'"chown root:lab $file"$'\n'"$off|cannot apply the dpkg-statoverride of $file \\(root lab 0750\\)"
    "postinst|configure|$all||$system|user kestrawl 0750|1000 kestrawl 750|$look"$'\n'"$list"$'\n'"$(applied user:kestrawl 0750)"$'\n'"stat -c %U $file"$'\n'"$off|is owned by user user, who could let every user run it"
    "postinst|configure|${all/setcap/}||$system|root kestrawl 0755|0 kestrawl 755|$look"$'\n'"$list"$'\n'"$(applied root:kestrawl 0755)|lets every user run it"
    # Others may read it only: as 0750.
    "postinst|configure|$all||$system|root kestrawl 0754|0 kestrawl 754|$look"$'\n'"$list"$'\n'"$(applied root:kestrawl 0754)"$'\n'"$cap|"
    "postinst|abort-upgrade|$all||||||"
    # Purging: the group goes unless an override names it, which would break dpkg.
    "postrm|purge|$all||$system|||$look"$'\n'"dpkg-statoverride --list"$'\n'"delgroup --quiet --system kestrawl|"
    "postrm|purge|$all||$system|root lab 0750||$look"$'\n'"dpkg-statoverride --list"$'\n'"delgroup --quiet --system kestrawl|"
    "postrm|purge|$all||$system|root kestrawl 0750||$look"$'\n'"dpkg-statoverride --list|the group kestrawl stays, as the dpkg-statoverride of $file names it; to remove both: dpkg-statoverride --remove $file; delgroup kestrawl"
    "postrm|purge|${all/delgroup/}||$system|||$look"$'\n'"dpkg-statoverride --list|"
    "postrm|purge|$all|||||$look|"
    "postrm|remove|$all||$system||||"
  )
  local entry script action fakes fail_tool group override stat_is calls said
  for entry in "${cases[@]}"; do
    IFS='|' read -r -d '' script action fakes fail_tool group override stat_is calls said <<<"$entry" || true
    said=${said%$'\n'}
    run_script "$script" "$action" "$fakes" "$fail_tool" "$group" "$override" "$stat_is"
    diff <(echo -n "${calls:+$calls$'\n'}") "$work/log" >&2 ||
      fail "$script $action (failing: ${fail_tool:-none}, group: ${group:-none}, override: ${override:-no}) made other calls"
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

# The package with real dpkg, in a Debian root of its own made by mmdebstrap from the
# archives this machine's apt uses (kept in the build directory, made again when the
# package's dependencies change; skipped, as the QEMU build is, where they cannot be
# fetched): each sequence an
# administrator may take, from a fresh root, and what the program's file is left as after
# it: owner, group, mode and capability, and what the maintainer scripts said.
dpkg_root_tar() {
  local depends packages key
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | grep . | sort -u | tr '\n' ',')
  packages="adduser,libcap2-bin,debconf,${depends%,}"
  key=$(echo "$packages" | sha256sum | cut -c 1-12)
  root_tar=$build/package-root/$key.tar
  [[ -s $root_tar ]] && return
  mkdir -p "$build/package-root"
  mmdebstrap --variant=minbase --format=tar --include="$packages" "$(. /etc/os-release && echo "$VERSION_CODENAME")" \
    "$root_tar.part" >"$work/mmdebstrap.log" 2>&1 ||
    skip "mmdebstrap could not make a root from this machine's archives: $(grep -m1 -i 'error\|failed' "$work/mmdebstrap.log" | tr -cd '[:print:]')"
  mv "$root_tar.part" "$root_tar"
}

fresh_root() {
  root=$work/dpkg-root
  rm -rf "$root" && mkdir -p "$root"
  tar -x -C "$root" -f "$root_tar"
  cp "$deb" "$root/tmp/kestrawl-diag.deb"
  cp "$work/upgrade.deb" "$root/tmp/kestrawl-diag-upgrade.deb"
}

# A command in the root; what it says on standard error is kept in $work/said.
in_root() {
  chroot "$root" /bin/sh -c "$1" 2>>"$work/said" >>"$work/dpkg.log" ||
    fail "'$1' failed in the root: $(tail -3 "$work/said")"
}

# The program's file as it is: owner:group mode capability.
file_state() {
  local caps
  caps=$(getcap "$root/usr/bin/kestrawl-diag" | awk '{ print $2 }')
  echo "$(chroot "$root" stat -c '%U:%G %a' /usr/bin/kestrawl-diag) ${caps:-none}"
}

# name|commands in the root, ";" between them|the file's state after|a pattern of what the
# scripts said, or nothing when they must say nothing
check_with_dpkg() {
  command -v mmdebstrap >/dev/null || skip "no mmdebstrap (apt-get install mmdebstrap)"
  ((EUID == 0)) || skip "dpkg in a root of its own needs root (for chroot)"
  dpkg_root_tar
  # A later version of the same package, for the upgrade.
  dpkg-deb -R "$deb" "$work/upgrade"
  sed -i 's/^Version: .*/&+1/' "$work/upgrade/DEBIAN/control"
  dpkg-deb -b "$work/upgrade" "$work/upgrade.deb" >/dev/null
  local install="dpkg -i /tmp/kestrawl-diag.deb" unpack="dpkg --unpack /tmp/kestrawl-diag.deb"
  local configure="dpkg --configure kestrawl-diag" file=/usr/bin/kestrawl-diag
  local -a sequences=(
    "install|$install|root:kestrawl 750 cap_sys_rawio=ep|"
    "upgrade|$install;dpkg -i /tmp/kestrawl-diag-upgrade.deb|root:kestrawl 750 cap_sys_rawio=ep|"
    "reconfigure|$install;dpkg-reconfigure kestrawl-diag|root:kestrawl 750 cap_sys_rawio=ep|"
    # An override added between unpack and configure, without --update: applied.
    "override-another-group|addgroup --system lab;$unpack;dpkg-statoverride --add root lab 0750 $file;$configure|root:lab 750 cap_sys_rawio=ep|"
    "override-for-everyone|$unpack;dpkg-statoverride --add root root 0755 $file;$configure|root:root 755 none|lets every user run it, so it gets no CAP_SYS_RAWIO"
    # Removed and added again without --update, then reconfigured: the capability goes.
    "override-changed|$install;dpkg-statoverride --update --add root kestrawl 0750 $file;dpkg-statoverride --remove $file;dpkg-statoverride --add root kestrawl 0755 $file;dpkg-reconfigure kestrawl-diag|root:kestrawl 755 none|lets every user run it"
    # An owner who could chmod the file for everyone: no capability.
    "override-other-owner|adduser --system owner;$install;dpkg-statoverride --add owner kestrawl 0750 $file;dpkg-reconfigure kestrawl-diag|owner:kestrawl 750 none|is owned by user owner"
    "site-group|groupadd -g 1500 kestrawl;$install|root:root 755 none|already exists and is not a system group"
    # The administrator's override gives it to that group all the same, and nothing says otherwise.
    "site-group-override|groupadd -g 1500 kestrawl;$unpack;dpkg-statoverride --add root kestrawl 0750 $file;$configure|root:kestrawl 750 cap_sys_rawio=ep|"
    # A group without a name, in dpkg's #id form; a mode stat gives in two digits.
    "override-group-id|$unpack;dpkg-statoverride --add root '#1500' 0750 $file;$configure|root:UNKNOWN 750 cap_sys_rawio=ep|"
    "override-group-only|$install;dpkg-statoverride --add root kestrawl 0050 $file;dpkg-reconfigure kestrawl-diag|root:kestrawl 50 cap_sys_rawio=ep|"
    "system-group|groupadd -r kestrawl;$install|root:kestrawl 750 cap_sys_rawio=ep|"
    # Purged with the override the warning asks for still there: dpkg goes on working.
    "purge-with-override|$install;dpkg-statoverride --update --add root kestrawl 0750 $file;dpkg -P kestrawl-diag;getent group kestrawl;$install|root:kestrawl 750 cap_sys_rawio=ep|the group kestrawl stays"
    "purge|$install;dpkg -P kestrawl-diag;! getent group kestrawl;$install|root:kestrawl 750 cap_sys_rawio=ep|"
  )
  local entry name commands state said command status
  for entry in "${sequences[@]}"; do
    IFS='|' read -r name commands state said <<<"$entry"
    fresh_root
    : >"$work/said"
    IFS=';' read -r -a steps <<<"$commands"
    for command in "${steps[@]}"; do in_root "$command"; done
    # shellcheck disable=SC2016 # dpkg-query's own field
    status=$(chroot "$root" dpkg-query -W -f '${Status}' kestrawl-diag)
    [[ $status == "install ok installed" ]] || fail "$name: the package is '$status'"
    [[ $(file_state) == "$state" ]] || fail "$name: the program is $(file_state), not $state"
    if [[ -z $said ]]; then
      ! grep -q '^kestrawl-diag: ' "$work/said" || fail "$name: the scripts said: $(grep '^kestrawl-diag: ' "$work/said")"
    else
      grep -Eq -- "^kestrawl-diag: .*$said" "$work/said" || fail "$name: the scripts did not say /$said/: $(cat "$work/said")"
    fi
    echo "dpkg: $name: $(file_state)"
  done
  rm -rf "$root"
}

if [[ ${2:-} == dpkg ]]; then
  make_package
  check_with_dpkg
  echo "ok"
  exit 0
fi

check_install
make_package
check_contents
check_control
check_maintainer_scripts
check_lintian
echo "ok"
