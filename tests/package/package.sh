#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Makes the Debian packages from debian/ with dpkg-buildpackage and checks them: lintian, the
# hardening of the binaries, the file list, the desktop entry, the AppStream data. Builds the
# same sources a second time, in another folder and later, and compares the packages byte for
# byte. Then installs them: on this machine when running as root on a machine without Velotip
# of its own (CI), else in a throwaway folder; runs the smoke test against the installed
# program; upgrades to a later revision over a sentence list the administrator edited; has two
# members of the group share the records while a user outside the group neither sees nor
# stores any; removes, purges and installs again. Purges the package at the end.
#   package.sh <source dir> <store_probe> <AppStream id> <records file>
set -euo pipefail
top=$1
probe=$2
appstream_id=$3
store=$4
here=$(cd "$(dirname "$0")" && pwd)
store_dir=$(dirname "$store")
work=$(mktemp -d)
exit_steps=()
on_exit() { exit_steps=("$1" "${exit_steps[@]}"); } # last added, first run
cleanup() {
  local step
  for step in "${exit_steps[@]}"; do eval "$step" || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package: $*" >&2; exit 1; }
elapsed() { echo "package: $1 in $((SECONDS - $2)) s"; }
arch=$(dpkg --print-architecture)
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
package() { # output folder: builds there, without lintian, and prints the .changes file
  LINTIAN=0 bash "$1/tools/package.sh" "$2" | tail -n 1
}

# The packages, built without a compiler cache, so that nothing of one build reaches the other.
start=$SECONDS
changes=$(CCACHE_DISABLE=1 package "$top" "$work/one")
[ "$changes" = "$work/one/velotip_${version}_$arch.changes" ] || fail "no .changes: $changes"
deb="$work/one/velotip_${version}_$arch.deb"
dbgsym="$work/one/velotip-dbgsym_${version}_$arch.deb"
[ -f "$deb" ] && [ -f "$dbgsym" ] || fail "the packages are not all there: $(ls "$work/one")"
elapsed "building the packages" "$start"

start=$SECONDS
lintian --fail-on error,warning --info --tag-display-limit 0 "$changes" >"$work/lintian.log" 2>&1 ||
  fail "lintian found errors or warnings: $(cat "$work/lintian.log")"
grep '^[EWIP]:' "$work/lintian.log" || true
elapsed "lintian" "$start"

# Reproducible: the same sources, in a folder of another name and length, some minutes later.
# A build that once came out with other bytes (seen once, cause not found yet) gets a third
# build as referee: the test fails when no two of the three agree, and keeps the odd pair and
# diffoscope's report beside the test for a look.
same_debs() { # folder of one build, folder of another
  cmp -s "$1/$(basename "$deb")" "$2/$(basename "$deb")" &&
    cmp -s "$1/$(basename "$dbgsym")" "$2/$(basename "$dbgsym")"
}
start=$SECONDS
again=$(dirname "$(CCACHE_DISABLE=1 package "$top" "$work/second-build")")
for built in "$deb" "$dbgsym"; do
  [ -f "$again/$(basename "$built")" ] || fail "the second build made no $(basename "$built")"
done
if ! same_debs "$(dirname "$deb")" "$again"; then
  kept="$PWD/reproducibility"
  rm -rf "$kept"
  mkdir -p "$kept/one" "$kept/second-build"
  cp "$deb" "$dbgsym" "$kept/one/"
  cp "$again/$(basename "$deb")" "$again/$(basename "$dbgsym")" "$kept/second-build/"
  command -v diffoscope >/dev/null &&
    diffoscope --text "$kept/diffoscope.txt" "$kept/one/$(basename "$deb")" \
      "$kept/second-build/$(basename "$deb")" >/dev/null 2>&1 || true
  third=$(dirname "$(CCACHE_DISABLE=1 package "$top" "$work/third-build-x")")
  if same_debs "$third" "$again"; then
    echo "package: the first build differed from two that agree; kept in $kept" >&2
  elif same_debs "$third" "$(dirname "$deb")"; then
    echo "package: the second build differed from two that agree; kept in $kept" >&2
  else
    head -c 200000 "$kept/diffoscope.txt" >&2 || true
    fail "three builds of the same sources all differ; see $kept"
  fi
fi
elapsed "building again and comparing" "$start"

# Dependencies come from the binary, so the libraries it links appear among them.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in adduser libqt6widgets6 libcurl4 libsqlite3-0 libc6; do
  [[ ", $depends" == *", $lib "* || ", $depends," == *", $lib,"* ]] ||
    fail "Depends lacks $lib: $depends"
done
# SQLite is loaded at run time, out of the linker's sight: named with the oldest version whose
# SQL the store uses.
[[ ", $depends," == *", libsqlite3-0 (>= 3.24.0),"* ]] ||
  fail "Depends lacks libsqlite3-0 (>= 3.24.0): $depends"
# "Aiuto..." opens the help page with xdg-open.
[ "$(dpkg-deb -f "$deb" Recommends)" = xdg-utils ] ||
  fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"

# Every file and link, with its mode and owner (dh_fixperms makes all of usr/libexec executable).
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $1, $2, $6 $7 $8 }' |
  sort >"$work/files"
sort >"$work/expected" <<EOF2
lrwxrwxrwx root/root usr/bin/velotip->../libexec/velotip/velotip
-rwxr-xr-x root/root usr/libexec/velotip/velotip
-rwxr-xr-x root/root usr/libexec/velotip/velotip-http.so
lrwxrwxrwx root/root usr/libexec/velotip/help.htm->../../share/velotip/help.htm
lrwxrwxrwx root/root usr/libexec/velotip/txt_list.txt->/etc/velotip/txt_list.txt
-rw-r--r-- root/root etc/velotip/txt_list.txt
-rw-r--r-- root/root usr/share/velotip/help.htm
-rw-r--r-- root/root usr/share/lintian/overrides/velotip
-rw-r--r-- root/root usr/share/applications/velotip.desktop
-rw-r--r-- root/root usr/share/metainfo/$appstream_id.metainfo.xml
-rw-r--r-- root/root usr/share/man/man1/velotip.1.gz
-rw-r--r-- root/root usr/share/doc/velotip/copyright
-rw-r--r-- root/root usr/share/doc/velotip/changelog.Debian.gz
-rw-r--r-- root/root usr/share/icons/hicolor/16x16/apps/velotip.png
-rw-r--r-- root/root usr/share/icons/hicolor/24x24/apps/velotip.png
-rw-r--r-- root/root usr/share/icons/hicolor/32x32/apps/velotip.png
-rw-r--r-- root/root usr/share/icons/hicolor/48x48/apps/velotip.png
-rw-r--r-- root/root usr/share/icons/hicolor/64x64/apps/velotip.png
-rw-r--r-- root/root usr/share/icons/hicolor/128x128/apps/velotip.png
-rw-r--r-- root/root usr/share/icons/hicolor/256x256/apps/velotip.png
-rw-r--r-- root/root usr/share/icons/hicolor/scalable/apps/velotip.svg
EOF2
diff -u "$work/expected" "$work/files" || fail "the file list differs (- expected, + packaged)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$work/conffiles" ||
  fail "the package has no conffiles"
[ "$(cat "$work/conffiles")" = /etc/velotip/txt_list.txt ] ||
  fail "conffiles: $(cat "$work/conffiles")"
grep -q '/usr/lib/debug/\.build-id/.*\.debug$' <<<"$(dpkg-deb -c "$dbgsym")" ||
  fail "the -dbgsym package holds no debug symbols: $(dpkg-deb -c "$dbgsym")"

root="$work/root"
dpkg-deb -x "$deb" "$root"
for size in 16 24 32 48 64 128 256; do
  got=$(file -b "$root/usr/share/icons/hicolor/${size}x$size/apps/velotip.png")
  [[ "$got" == "PNG image data, $size x $size,"* ]] || fail "the ${size}px icon is: $got"
done
desktop="$root/usr/share/applications/velotip.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate refused the desktop entry"
# A short description: no name, no version.
grep -qx 'Comment=Testa la tua velocità di scrittura con la tastiera' "$desktop" ||
  fail "the desktop entry's comment: $(grep '^Comment' "$desktop")"
grep -qx 'Name=Velotip' "$desktop" || fail "the desktop entry's name: $(grep '^Name' "$desktop")"
grep -q '^Categories=\(.*;\)\?Education;' "$desktop" || fail "not in Education: $(grep '^Categories' "$desktop")"
metainfo="$root/usr/share/metainfo/$appstream_id.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refused the metainfo"
for needle in "<id>$appstream_id</id>" '<release version="0.8"' '<p xml:lang="it">' \
  '<project_license>GPL-3.0-or-later</project_license>' \
  "<url type=\"homepage\">$(dpkg-deb -f "$deb" Homepage)</url>" \
  '<screenshot type="default">' '<content_rating type="oars-1.1"' \
  '<launchable type="desktop-id">velotip.desktop</launchable>'; do
  grep -qF "$needle" "$metainfo" || fail "the metainfo lacks $needle"
done
grep -q '^License: GPL-3+$' "$root/usr/share/doc/velotip/copyright" ||
  fail "the copyright file names no GPL-3+"
man_warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l \
  "$root/usr/share/man/man1/velotip.1.gz" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "the manual page: $man_warnings"

# Stack protector, fortified functions, read-only relocations bound at start, PIE. Debian 12's
# dpkg-buildflags has no control-flow protection to check. The HTTP module calls only memcpy,
# memset and memmove with sizes known at run time, which no fortified variant can check.
hardened() { # folder of the program
  { hardening-check --nocfprotection "$1/velotip" &&
    hardening-check --nocfprotection --nofortify "$1/velotip-http.so"; } >"$work/hardening.log" 2>&1 ||
    fail "hardening-check: $(cat "$work/hardening.log")"
}

# Where to install: this machine only when nothing of Velotip is on it already, one test at a
# time (other build trees run this same test).
reason=
if [ "$(id -u)" -ne 0 ]; then
  reason="not running as root"
else
  exec 9>/tmp/velotip-package-test.lock # /run/lock is missing from some containers
  flock 9
  if dpkg-query -W -f='${Status}' velotip 2>/dev/null | grep -q 'ok installed'; then
    reason="Velotip is installed on this machine already"
  elif [ -e "$store_dir" ] || [ -e /etc/velotip ]; then
    reason="$store_dir or /etc/velotip exists already"
  fi
fi

if [ -n "$reason" ]; then
  echo "package: $reason: checking the unpacked package in a throwaway folder instead;" \
    "the install scripts, the upgrade and the two users are not tried" >&2
  hardened "$root/usr/libexec/velotip"
  [ "$(readlink -f "$root/usr/bin/velotip")" = "$root/usr/libexec/velotip/velotip" ] ||
    fail "the link /usr/bin/velotip leads to $(readlink "$root/usr/bin/velotip")"
  # The sentences' link leads out of the throwaway folder: point it at the unpacked file.
  ln -sfn "$root/etc/velotip/txt_list.txt" "$root/usr/libexec/velotip/txt_list.txt"
  bash "$here/../smoke/smoke.sh" "$root/usr/libexec/velotip/velotip"
  bash "$here/installed.sh" "$root/usr/bin/velotip" velotip
  exit 0
fi

apt_install() { # package files
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 \
    --no-install-recommends "$@" </dev/null >"$work/install.log" 2>&1 ||
    fail "installing $* failed: $(tail -n 20 "$work/install.log")"
}
start=$SECONDS
on_exit "dpkg --purge velotip >/dev/null 2>&1"
apt_install "$deb"
elapsed "installing" "$start"

installed_as_shipped() {
  group_line=$(getent group velotip) || fail "no group velotip after installing"
  gid=$(cut -d: -f3 <<<"$group_line")
  [ "$gid" -lt 1000 ] || fail "the group velotip is not a system group (gid $gid)"
  [ "$(stat -c '%U:%G %a' "$store_dir")" = "root:velotip 2775" ] ||
    fail "$store_dir is $(stat -c '%U:%G %a' "$store_dir")"
  [ "$(readlink -f /usr/bin/velotip)" = /usr/libexec/velotip/velotip ] ||
    fail "/usr/bin/velotip leads to $(readlink -f /usr/bin/velotip)"
  cmp -s /etc/velotip/txt_list.txt "$top/data/txt_list.txt" ||
    fail "/etc/velotip/txt_list.txt is not the shipped list"
}
installed_as_shipped
hardened /usr/libexec/velotip

start=$SECONDS
bash "$here/../smoke/smoke.sh" /usr/libexec/velotip/velotip
bash "$here/installed.sh" /usr/bin/velotip velotip
elapsed "smoke test of the installed program" "$start"

# The administrator's own sentences survive an upgrade, and the upgraded program reads them.
start=$SECONDS
sentence="La scuola scrive le sue frasi."
for _ in 1 2 3 4 5 6 7 8; do printf '%s\r\n' "$sentence"; done >/etc/velotip/txt_list.txt
cp /etc/velotip/txt_list.txt "$work/edited"
# The later revision is the same package under the next version number: what dpkg does with an
# edited configuration file depends on the versions and the shipped file, not on a rebuild.
next_version="${version%-*}-$((${version##*-} + 1))"
next="$work/next"
dpkg-deb -R "$deb" "$next"
sed -i "s/^Version: .*/Version: $next_version/" "$next/DEBIAN/control"
next_deb="$work/velotip_${next_version}_$arch.deb"
dpkg-deb --root-owner-group -Zxz -b "$next" "$next_deb" >/dev/null
elapsed "building revision $next_version" "$start"
start=$SECONDS
apt_install "$next_deb"
[ "$(dpkg-query -W -f='${Version}' velotip)" = "$next_version" ] ||
  fail "the upgrade left version $(dpkg-query -W -f='${Version}' velotip)"
cmp -s /etc/velotip/txt_list.txt "$work/edited" || fail "the upgrade replaced the edited sentences"
leftovers=$(ls /etc/velotip/txt_list.txt.* 2>/dev/null || true)
[ -z "$leftovers" ] || fail "the upgrade left $leftovers"
bash "$here/sentences.sh" /usr/bin/velotip "$sentence"
elapsed "upgrading over the edited sentences" "$start"

# Two members of the group and one outsider, acting on the installed default store.
users=(velotip-pkg-ada velotip-pkg-bea velotip-pkg-cid)
for user in "${users[@]}"; do
  userdel "$user" >/dev/null 2>&1 || true
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
  on_exit "userdel $user"
done
adduser --quiet velotip-pkg-ada velotip
adduser --quiet velotip-pkg-bea velotip
chmod 755 "$work"
install -m 755 "$probe" "$work/store_probe"
as() { # user, then the probe's arguments
  local user=$1
  shift
  (cd / && env -u VELOTIP_REGISTRY runuser -u "$user" -- "$work/store_probe" "$@")
}
expect() { # what the probe must print, user, arguments
  local want=$1 got
  shift
  got=$(as "$@" 2>&1) || true
  [ "$got" = "$want" ] || fail "$1 running 'store_probe ${*:2}' saw '$got', not '$want'"
}
expect "none" velotip-pkg-ada read
expect "stored" velotip-pkg-ada store 300 Ada
expect "kept 300" velotip-pkg-bea store 250 Bea
expect "stored" velotip-pkg-bea store 412 Bea
expect "Record 412 Bea" velotip-pkg-ada read
# Outside the group there are no records to see, and none can be stored.
expect "none" velotip-pkg-cid read
expect 'Failed to create key Software\Brellinwork\Velotip\Easy' velotip-pkg-cid store 999 Cid
expect "Record 412 Bea" velotip-pkg-bea read
[ "$(stat -c '%U:%G %a' "$store")" = "velotip-pkg-ada:velotip 664" ] ||
  fail "the store is $(stat -c '%U:%G %a' "$store"), not velotip-pkg-ada:velotip 664"
for left in "$store"-*; do
  [ -e "$left" ] || continue
  [ "$(stat -c '%G %a' "$left")" = "velotip 664" ] || fail "$left is $(stat -c '%G %a' "$left")"
done

# The records and the edited sentences stay when the package goes and go with a purge only;
# installing again starts from what the package ships.
dpkg --remove velotip >"$work/remove.log" 2>&1 || fail "removing failed: $(cat "$work/remove.log")"
[ -f "$store" ] || fail "removing the package took the records"
cmp -s /etc/velotip/txt_list.txt "$work/edited" || fail "removing the package took the sentences"
[ ! -e /usr/libexec/velotip ] || fail "removing left /usr/libexec/velotip"
dpkg --purge velotip >"$work/purge.log" 2>&1 || fail "purging failed: $(cat "$work/purge.log")"
[ ! -e "$store_dir" ] || fail "purging left $store_dir"
[ ! -e /etc/velotip ] || fail "purging left /etc/velotip"
start=$SECONDS
apt_install "$deb"
installed_as_shipped
bash "$here/installed.sh" /usr/bin/velotip velotip
elapsed "installing again after the purge" "$start"
echo "package: passed"
