#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Checks the Debian packages that build.sh made from the source package: lintian, the hardening
# of the binaries, the file list, the desktop entry, the AppStream data. Then installs them: on
# this machine when running as root on a machine without Velotip of its own (CI), else in a
# throwaway folder, over the records of the last release's layout,
# which it keeps; runs the smoke test against the installed program; upgrades to a later
# version over a sentence list the administrator edited; has users in no group store, read and
# delete records through the program while one of them attacks the store by hand; removes and
# purges; installs over a group and folder and records configuration overrides an administrator
# made, and again as shipped. Purges the package at the end.
#   package.sh <source dir> <store_probe> <AppStream id> <records file> <build.sh's folder>
set -euo pipefail
top=$1
probe=$2
appstream_id=$3
store=$4
built=$5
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

# The source and binary packages as the source package alone built them.
changes="$built/from-source-package/velotip_${version}_$arch.changes"
deb="$built/from-source-package/velotip_${version}_$arch.deb"
dbgsym="$built/from-source-package/velotip-dbgsym_${version}_$arch.deb"
[ -f "$changes" ] && [ -f "$deb" ] && [ -f "$dbgsym" ] ||
  fail "build.sh made no packages in $built/from-source-package: $(ls "$built" "$built"/* 2>&1)"

start=$SECONDS
lintian --fail-on error,warning --info --tag-display-limit 0 "$changes" >"$work/lintian.log" 2>&1 ||
  fail "lintian found errors or warnings: $(cat "$work/lintian.log")"
grep '^[EWIP]:' "$work/lintian.log" || true
elapsed "lintian" "$start"

# Dependencies come from the binary, so the libraries it links appear among them.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in adduser libqt6widgets6 libcurl4 libsqlite3-0 libc6; do
  [[ ", $depends" == *", $lib "* || ", $depends," == *", $lib,"* ]] ||
    fail "Depends lacks $lib: $depends"
done
# The program loads SQLite at run time, out of the linker's sight, and velotip-records links
# it: one entry, with the oldest version whose SQL the store uses.
[[ ", $depends," == *", libsqlite3-0 (>= 3.24.0),"* ]] ||
  fail "Depends lacks libsqlite3-0 (>= 3.24.0): $depends"
[ "$(grep -o 'libsqlite3-0' <<<"$depends" | wc -l)" -eq 1 ] ||
  fail "Depends names libsqlite3-0 more than once: $depends"
# libpq is loaded only on a machine whose records are on a PostgreSQL server.
[[ "$depends" != *libpq* ]] || fail "Depends names libpq: $depends"
[ "$(dpkg-deb -f "$deb" Suggests)" = libpq5 ] || fail "Suggests: $(dpkg-deb -f "$deb" Suggests)"
# "Aiuto..." opens the help page with xdg-open.
[ "$(dpkg-deb -f "$deb" Recommends)" = xdg-utils ] ||
  fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"

# Every file and link, with its mode and owner (dh_fixperms makes all of usr/libexec executable;
# velotip-records gets its user, group and set-id bits from postinst, through dpkg-statoverride).
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $1, $2, $6 $7 $8 }' |
  sort >"$work/files"
sort >"$work/expected" <<EOF2
lrwxrwxrwx root/root usr/bin/velotip->../libexec/velotip/velotip
-rwxr-xr-x root/root usr/libexec/velotip/velotip
-rwxr-xr-x root/root usr/libexec/velotip/velotip-http.so
-rwxr-xr-x root/root usr/libexec/velotip/velotip-history.so
-rwxr-xr-x root/root usr/libexec/velotip/velotip-records
lrwxrwxrwx root/root usr/libexec/velotip/help.htm->../../share/velotip/help.htm
lrwxrwxrwx root/root usr/libexec/velotip/txt_list.txt->/etc/velotip/txt_list.txt
-rw-r--r-- root/root etc/velotip/txt_list.txt
-rw-r--r-- root/root etc/velotip/records.conf
-rw-r--r-- root/root usr/share/velotip/velotip-records.sql
-rw-r--r-- root/root usr/share/velotip/help.htm
-rw-r--r-- root/root usr/share/lintian/overrides/velotip
-rw-r--r-- root/root usr/share/applications/velotip.desktop
-rw-r--r-- root/root usr/share/metainfo/$appstream_id.metainfo.xml
-rw-r--r-- root/root usr/share/man/man1/velotip.1.gz
-rw-r--r-- root/root usr/share/doc/velotip/copyright
-rw-r--r-- root/root usr/share/doc/velotip/changelog.gz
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
[ "$(sort "$work/conffiles")" = "$(printf '%s\n' /etc/velotip/records.conf /etc/velotip/txt_list.txt)" ] ||
  fail "conffiles: $(cat "$work/conffiles")"
grep -q '/usr/lib/debug/\.build-id/.*\.debug$' <<<"$(dpkg-deb -c "$dbgsym")" ||
  fail "the -dbgsym package holds no debug symbols: $(dpkg-deb -c "$dbgsym")"

root="$work/root"
dpkg-deb -x "$deb" "$root"
# The writer of a machine that keeps its records itself starts without libpq.
ldd "$root/usr/libexec/velotip/velotip-records" >"$work/ldd.log" 2>&1 ||
  fail "ldd velotip-records: $(cat "$work/ldd.log")"
! grep -q libpq "$work/ldd.log" || fail "velotip-records links libpq: $(cat "$work/ldd.log")"
# The shipped configuration keeps the machine's own store, and its classroom example, taken
# out of its comments, names a server (none answers here: the writer reports it, not the file).
config_says() { # configuration file: the writer's reply to reading a level
  "$root/usr/libexec/velotip/velotip-records" --config="$1" --store="$work/config.sqlite3" \
    --owner="$(id -u)" --group="$(id -g)" --server-wait-ms=500 1 read Easy 2>&1 |
    tail -n 1 | cut -d' ' -f1-2
}
[ "$(config_says "$root/etc/velotip/records.conf")" = "level Easy" ] ||
  fail "with the shipped records.conf the writer said: $(config_says "$root/etc/velotip/records.conf")"
sed -e '/^store = local$/d' -e 's/^# \(store = postgresql\)$/\1/' -e 's/^# \(connection = host=\)/\1/' \
  "$root/etc/velotip/records.conf" >"$work/classroom.conf"
[ "$(config_says "$work/classroom.conf")" = "error server" ] ||
  fail "with the example of records.conf the writer said: $(config_says "$work/classroom.conf")"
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
# dpkg-buildflags has no control-flow protection to check. The HTTP and history modules call
# only memcpy, memset and memmove with sizes known at run time, which no fortified variant can
# check.
hardened() { # folder of the program
  { hardening-check --nocfprotection "$1/velotip" "$1/velotip-records" &&
    hardening-check --nocfprotection --nofortify "$1/velotip-http.so" &&
    hardening-check --nocfprotection --nofortify "$1/velotip-history.so"; } >"$work/hardening.log" 2>&1 ||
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
    "the install scripts, the upgrade and the users are not tried" >&2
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

writer=/usr/libexec/velotip/velotip-records
config=/etc/velotip/records.conf
modes() { stat -c '%U:%G %a' "$1"; }

# Users of the machine in no group but their own, who keep records through the program alone.
users=(velotip-pkg-ada velotip-pkg-bea velotip-pkg-cid)
for user in "${users[@]}"; do
  userdel "$user" >/dev/null 2>&1 || true
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
  on_exit "userdel $user"
done
chmod 755 "$work"
install -m 755 "$probe" "$work/store_probe"
# The probe runs the writer beside it, as the program does: the installed one, through a link.
ln -s "$writer" "$work/velotip-records"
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

# The last release's layout: a folder 2775 root:velotip where the members of the group wrote
# the store, owned by whichever member made it. velotip-pkg-cid is a member: they hold a
# descriptor on the store open across the upgrade and gave it a second name (a hard link) of
# their own. Installing keeps the records in a new file, which neither reaches, and takes
# everything away from the group.
start=$SECONDS
# The package's user stays after a purge, as on any machine; this one goes with the test, so
# that the next test on this machine starts from the last release's layout again.
if ! getent passwd velotip >/dev/null; then
  on_exit "userdel velotip >/dev/null 2>&1"
fi
getent group velotip >/dev/null || addgroup --system --quiet velotip
usermod -a -G velotip velotip-pkg-cid
install -d -o root -g velotip -m 2775 "$store_dir"
on_exit "rm -rf $store_dir"
# Made as a user's own copy by the unpacked writer (nothing is installed yet), then put in place.
install -d -m 700 "$work/last"
install -m 755 "$probe" "$work/last/store_probe"
ln -s "$root$writer" "$work/last/velotip-records"
got=$(VELOTIP_REGISTRY="$work/last/registry.sqlite3" "$work/last/store_probe" store 300 Ada 2>&1) ||
  fail "making the last release's store: $got"
[ "$got" = stored ] || fail "making the last release's store: $got"
cp "$work/last/registry.sqlite3" "$store"
chown velotip-pkg-ada:velotip "$store"
chmod 664 "$store"
links=/var/tmp/velotip-pkg-links # on the store's file system: a hard link stays on it
rm -rf "$links"
install -d -o velotip-pkg-cid -m 700 "$links"
on_exit "rm -rf $links"
runuser -u velotip-pkg-cid -- ln "$store" "$links/store" ||
  fail "velotip-pkg-cid could not link the last release's store"
mkfifo -m 666 "$work/forge"
install -d -o velotip-pkg-cid -m 755 "$work/cid"
(cd / && runuser -u velotip-pkg-cid -- bash -c 'exec 7<>"$1"; echo open >"$2"; read -r _ <"$3"
  printf "forged by velotip-pkg-cid" >&7 && echo written >"$2"' _ "$store" "$work/cid/forge" \
  "$work/forge") &
forger=$!
for _ in $(seq 100); do [ -s "$work/cid/forge" ] && break; sleep 0.1; done
[ -s "$work/cid/forge" ] || fail "velotip-pkg-cid could not open the last release's store"
on_exit "dpkg --purge velotip >/dev/null 2>&1"
apt_install "$deb"
cp "$work/install.log" "$work/first-install.log"
elapsed "installing over the last release's records" "$start"

installed_as_shipped() { # the group's expected members
  group_line=$(getent group velotip) || fail "no group velotip after installing"
  gid=$(cut -d: -f3 <<<"$group_line")
  [ "$gid" -lt 1000 ] || fail "the group velotip is not a system group (gid $gid)"
  [ "$(cut -d: -f4 <<<"$group_line")" = "${1:-}" ] || fail "the group velotip: $group_line"
  user_line=$(getent passwd velotip) || fail "no user velotip after installing"
  IFS=: read -r _ _ uid user_gid _ home shell <<<"$user_line"
  [ "$uid" -lt 1000 ] && [ "$user_gid" = "$gid" ] && [ "$home" = /nonexistent ] &&
    [ "$shell" = /usr/sbin/nologin ] || fail "the user velotip: $user_line"
  # The writer alone runs as the user, who alone may enter the folder and use the store.
  [ "$(modes "$writer")" = "velotip:velotip 6755" ] || fail "$writer is $(modes "$writer")"
  [ "$(dpkg-statoverride --list "$writer")" = "velotip velotip 6755 $writer" ] ||
    fail "the override of $writer: $(dpkg-statoverride --list "$writer")"
  [ "$(modes "$store_dir")" = "velotip:velotip 700" ] || fail "$store_dir is $(modes "$store_dir")"
  [ "$(dpkg-statoverride --list "$store_dir")" = "velotip velotip 700 $store_dir" ] ||
    fail "the override of $store_dir: $(dpkg-statoverride --list "$store_dir")"
  [ "$(modes "$store")" = "velotip:velotip 600" ] || fail "$store is $(modes "$store")"
  # It may hold the server's password: the writer reads it as its user, nobody else can.
  [ "$(modes "$config")" = "velotip:velotip 600" ] || fail "$config is $(modes "$config")"
  [ "$(dpkg-statoverride --list "$config")" = "velotip velotip 600 $config" ] ||
    fail "the override of $config: $(dpkg-statoverride --list "$config")"
  cmp -s "$config" "$top/data/records.conf" || fail "$config is not the shipped one"
  [ "$(readlink -f /usr/bin/velotip)" = /usr/libexec/velotip/velotip ] ||
    fail "/usr/bin/velotip leads to $(readlink -f /usr/bin/velotip)"
  cmp -s /etc/velotip/txt_list.txt "$top/data/txt_list.txt" ||
    fail "/etc/velotip/txt_list.txt is not the shipped list"
}
installed_as_shipped velotip-pkg-cid
ls -ld "$writer" "$store_dir" "$store" "$config" | sed 's/^/package: installed: /'
# postinst told of the member, and --init of the new file and the other name left behind.
grep -q "the members of the group velotip (velotip-pkg-cid) no longer read or write" \
  "$work/first-install.log" || fail "postinst did not name the group's member: $(cat "$work/first-install.log")"
grep -q "velotip-records --init: $store: made anew with the [1-9][0-9]* values of the old file.*1 other name(s) of it (hard links) remain" \
  "$work/first-install.log" || fail "--init did not report the new store: $(cat "$work/first-install.log")"
grep '^velotip' "$work/first-install.log" | sed 's/^/package: postinst said: /'
# The descriptor opened before writes into the old file, which only the member's link names.
sum=$(sha256sum <"$store")
echo go >"$work/forge"
wait "$forger" || fail "velotip-pkg-cid's descriptor could not write"
[ "$(sha256sum <"$store")" = "$sum" ] || fail "a descriptor from before the upgrade changed the store"
[ "$(head -c 25 "$links/store")" = "forged by velotip-pkg-cid" ] ||
  fail "the descriptor from before the upgrade wrote somewhere else"
[ "$(stat -c %h "$links/store")" = 1 ] || fail "the old store keeps its name beside the member's link"
expect "Record 300 Ada" velotip-pkg-bea read
expect "Record 300 Ada" velotip-pkg-cid read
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
# And the records configuration: still the machine's own store, as the program's tests below need.
printf '# Aula 2: records on the server from next term.\nstore = local\n' >"$config"
cp "$config" "$work/edited.conf"
# The later version is the same package under the next version number: what dpkg does with an
# edited configuration file depends on the versions and the shipped file, not on a rebuild.
next_version="$version+1"
next="$work/next"
dpkg-deb -R "$deb" "$next"
sed -i "s/^Version: .*/Version: $next_version/" "$next/DEBIAN/control"
next_deb="$work/velotip_${next_version}_$arch.deb"
dpkg-deb --root-owner-group -Zxz -b "$next" "$next_deb" >/dev/null
elapsed "building version $next_version" "$start"
start=$SECONDS
apt_install "$next_deb"
[ "$(dpkg-query -W -f='${Version}' velotip)" = "$next_version" ] ||
  fail "the upgrade left version $(dpkg-query -W -f='${Version}' velotip)"
cmp -s /etc/velotip/txt_list.txt "$work/edited" || fail "the upgrade replaced the edited sentences"
cmp -s "$config" "$work/edited.conf" || fail "the upgrade replaced the edited $config"
[ "$(modes "$config")" = "velotip:velotip 600" ] || fail "after the upgrade $config is $(modes "$config")"
leftovers=$(ls /etc/velotip/txt_list.txt.* /etc/velotip/records.conf.* 2>/dev/null || true)
[ -z "$leftovers" ] || fail "the upgrade left $leftovers"
# dpkg gives the writer unpacked anew the override's group and mode.
[ "$(modes "$writer")" = "velotip:velotip 6755" ] || fail "after the upgrade $writer is $(modes "$writer")"
bash "$here/sentences.sh" /usr/bin/velotip "$sentence"
elapsed "upgrading over the edited sentences" "$start"

# A user takes a test in the installed program's windows and stores the record there; the
# others read it and offer a worse and a better one. The scripts go where the users can read.
start=$SECONDS
for user in velotip-pkg-ada velotip-pkg-bea; do
  [[ " $(id -nG "$user") " != *" velotip "* ]] || fail "$user is in the group velotip"
done
mkdir -p "$work/scripts/package" "$work/scripts/smoke"
cp "$here/sentences.sh" "$work/scripts/package/"
cp "$here/../smoke/common.sh" "$work/scripts/smoke/"
chmod -R a+rX "$work/scripts"
(cd / && env -u VELOTIP_REGISTRY -u XAUTHORITY HOME=/nonexistent runuser -u velotip-pkg-ada -- \
  bash "$work/scripts/package/sentences.sh" /usr/bin/velotip "$sentence" Ada) ||
  fail "velotip-pkg-ada could not store a record in the program's windows"
read_by_bea=$(as velotip-pkg-bea read 2>&1) || true
[[ "$read_by_bea" =~ ^Record\ ([0-9]+)\ Ada$ ]] ||
  fail "after the test of velotip-pkg-ada, velotip-pkg-bea read '$read_by_bea'"
best=${BASH_REMATCH[1]}
[ "$best" -gt 300 ] || fail "the test stored $best, which does not beat 300"
expect "kept $best" velotip-pkg-bea store $((best - 1)) Bea
expect "stored" velotip-pkg-bea store $((best + 1)) Bea
expect "Record $((best + 1)) Bea" velotip-pkg-ada read
elapsed "storing and reading records as three users" "$start"

# A user attacks the store by hand: each attempt fails and leaves the store as it was.
start=$SECONDS
# What the user tries, then the command to run as velotip-pkg-cid; its output stays in $said.
attack() {
  local what=$1
  shift
  if said=$(cd / && runuser -u velotip-pkg-cid -- "$@" 2>&1); then
    fail "velotip-pkg-cid could $what: $said"
  fi
  echo "package: attack by velotip-pkg-cid, $what: failed: $(head -n 1 <<<"$said")"
}
sum=$(sha256sum <"$store")
attack "change a record with sqlite3" sqlite3 "$store" "UPDATE vals SET data=x'9F860100' WHERE lname='record'"
attack "read the store" cat "$store"
attack "read the records configuration" cat "$config"
[[ "$said" == *"Permission denied"* ]] || fail "reading $config, velotip-pkg-cid saw: $said"
attack "list the folder" ls "$store_dir"
attack "move the store aside" mv "$store" "$store_dir/moved"
attack "delete the store" rm -f "$store"
attack "put a link in place of the store" ln -sfn /nonexistent/cid "$store"
attack "plant a link for the journal" ln -s /nonexistent/cid "$store-journal"
[ "$(sha256sum <"$store")" = "$sum" ] || fail "the attacks changed the store's bytes"
# The store and the writer's lock files, the writer's own.
[ -z "$(ls -A "$store_dir" | grep -vx "$(basename "$store")\(\.lock\|\.uid-[0-9]*\.lock\)\?")" ] ||
  fail "after the attacks the folder holds: $(ls -A "$store_dir")"
[ -z "$(find "$store_dir" -mindepth 1 ! \( -user velotip -type f -perm 600 \))" ] ||
  fail "after the attacks the folder holds: $(ls -lA "$store_dir")"
[ "$(modes "$store")" = "velotip:velotip 600" ] || fail "after the attacks $store is $(modes "$store")"
# A read transaction held open would keep every writer waiting until its busy wait ends with
# "busy". The user tries to hold one while another user stores, which must succeed.
mkfifo "$work/hold"
(
  status=0
  cd / && runuser -u velotip-pkg-cid -- sqlite3 "$store" <"$work/hold" >"$work/hold.log" 2>&1 ||
    status=$?
  echo "$status" >"$work/hold.status"
) &
hold_pid=$!
trap '' PIPE # the holder may have ended already
exec 8>"$work/hold" # its input, open until the store below is done
printf 'BEGIN;\nSELECT count(*) FROM vals;\n' >&8 || true
trap - PIPE
for _ in $(seq 50); do [ -s "$work/hold.log" ] && break; sleep 0.1; done
[ -s "$work/hold.log" ] || fail "velotip-pkg-cid's sqlite3 said nothing"
begin=$(date +%s%N)
expect "stored" velotip-pkg-bea store $((best + 2)) Bea
took=$((($(date +%s%N) - begin) / 1000000))
exec 8>&-
wait "$hold_pid"
[ "$(cat "$work/hold.status")" != 0 ] ||
  fail "velotip-pkg-cid held the store open: $(cat "$work/hold.log")"
echo "package: attack by velotip-pkg-cid, hold a read transaction: failed:" \
  "$(head -n 1 "$work/hold.log"); a store by velotip-pkg-bea meanwhile took $took ms"
expect "Record $((best + 2)) Bea" velotip-pkg-cid read
# A user stops their own writer while it holds a lock, as soon as /proc/locks shows it, while
# another user stores a better record: the writer is no longer the user's to stop.
ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }
cp "$here/stop_writers.sh" "$here/flood_writers.sh" "$work/scripts/package/"
chmod a+rx "$work/scripts/package/"*.sh
install -d -o velotip-pkg-cid -m 755 "$work/stop"
(cd / && runuser -u velotip-pkg-cid -- bash "$work/scripts/package/stop_writers.sh" "$writer" \
  "$work/stop" 40) &
stopper=$!
for _ in $(seq 300); do [ -s "$work/stop/caught" ] && break; sleep 0.1; done
[ -s "$work/stop/caught" ] || fail "velotip-pkg-cid never saw their writer holding a lock"
begin=$(date +%s%N)
expect "stored" velotip-pkg-bea store $((best + 3)) Bea
took=$(ms_since "$begin")
wait "$stopper"
stops=$(sort "$work/stop/stops" | uniq -c | xargs)
echo "package: attack by velotip-pkg-cid, SIGSTOP to their own writer holding a lock: $stops" \
  "($(head -n 1 "$work/stop/kill.log" 2>/dev/null)); a store by velotip-pkg-bea meanwhile took $took ms"
! grep -q stopped "$work/stop/stops" || fail "velotip-pkg-cid stopped their writer: $stops"
expect "Record $((best + 3)) Bea" velotip-pkg-ada read

# One user floods the store with 200 writers at once, five times; each time another user
# stores a better record meanwhile.
times=()
install -d -o velotip-pkg-ada -m 755 "$work/flood"
for round in 1 2 3 4 5; do
  rm -f "$work/flood/started"
  (cd / && runuser -u velotip-pkg-ada -- bash "$work/scripts/package/flood_writers.sh" "$writer" \
    200 "$work/flood/started") &
  flooder=$!
  for _ in $(seq 300); do [ -s "$work/flood/started" ] && break; sleep 0.1; done
  begin=$(date +%s%N)
  expect "stored" velotip-pkg-bea store $((best + 3 + round)) Bea
  times+=("$(ms_since "$begin")")
  wait "$flooder"
done
echo "package: 200 writers of velotip-pkg-ada at once, five times: each store by velotip-pkg-bea" \
  "meanwhile took ${times[*]} ms"
expect "Record $((best + 8)) Bea" velotip-pkg-cid read
# Deleting all records is every user's right, through the program.
expect "deleted" velotip-pkg-ada delete
expect "none" velotip-pkg-cid read
[ "$(modes "$store")" = "velotip:velotip 600" ] || fail "after deleting $store is $(modes "$store")"
elapsed "the attacks and deleting" "$start"

# The records and the edited sentences stay when the package goes and go with a purge only,
# with the overrides postinst added; installing again starts from what the package ships.
dpkg --remove velotip >"$work/remove.log" 2>&1 || fail "removing failed: $(cat "$work/remove.log")"
[ -f "$store" ] || fail "removing the package took the records"
cmp -s /etc/velotip/txt_list.txt "$work/edited" || fail "removing the package took the sentences"
[ ! -e /usr/libexec/velotip ] || fail "removing left /usr/libexec/velotip"
dpkg --purge velotip >"$work/purge.log" 2>&1 || fail "purging failed: $(cat "$work/purge.log")"
[ ! -e "$store_dir" ] || fail "purging left $store_dir"
[ ! -e /etc/velotip ] || fail "purging left /etc/velotip"
for path in "$writer" "$store_dir" "$config"; do
  ! dpkg-statoverride --list "$path" >/dev/null || fail "purging left the override of $path"
done

# An administrator's user and group made by hand, not system ones, an override of the folder,
# which the package does not ship, and one of the records configuration, which dpkg applies as
# it unpacks the file: all are taken as they are, and a purge keeps the overrides.
start=$SECONDS
userdel velotip
getent group velotip >/dev/null && groupdel velotip
groupadd velotip
useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin -g velotip velotip
admin_gid=$(getent group velotip | cut -d: -f3)
admin_uid=$(id -u velotip)
on_exit "[ \"\$(id -u velotip 2>/dev/null)\" != $admin_uid ] || userdel velotip"
on_exit "[ \"\$(getent group velotip | cut -d: -f3)\" != $admin_gid ] || groupdel velotip"
dpkg-statoverride --add velotip root 0700 "$store_dir"
on_exit "dpkg-statoverride --remove $store_dir >/dev/null 2>&1"
dpkg-statoverride --add velotip root 0400 "$config"
on_exit "dpkg-statoverride --remove $config >/dev/null 2>&1"
apt_install "$deb"
[ "$(getent group velotip | cut -d: -f3)" = "$admin_gid" ] ||
  fail "installing replaced the administrator's group: $(getent group velotip)"
[ "$(id -u velotip)" = "$admin_uid" ] ||
  fail "installing replaced the administrator's user: $(getent passwd velotip)"
[ "$(modes "$store_dir")" = "velotip:root 700" ] || fail "$store_dir is $(modes "$store_dir")"
[ "$(modes "$writer")" = "velotip:velotip 6755" ] || fail "$writer is $(modes "$writer")"
[ "$(modes "$store")" = "velotip:velotip 600" ] || fail "$store is $(modes "$store")"
[ "$(modes "$config")" = "velotip:root 400" ] || fail "$config is $(modes "$config")"
expect "stored" velotip-pkg-cid store 200 Cid
expect "Record 200 Cid" velotip-pkg-ada read
dpkg --purge velotip >"$work/purge.log" 2>&1 || fail "purging failed: $(cat "$work/purge.log")"
[ "$(dpkg-statoverride --list "$store_dir")" = "velotip root 700 $store_dir" ] ||
  fail "purging took the administrator's override of $store_dir"
[ "$(dpkg-statoverride --list "$config")" = "velotip root 400 $config" ] ||
  fail "purging took the administrator's override of $config"
dpkg-statoverride --remove "$store_dir"
dpkg-statoverride --remove "$config"
userdel velotip
# userdel takes the user's own group with it when nobody else is in it.
! getent group velotip >/dev/null || groupdel velotip
elapsed "installing over the administrator's user, group, folder and configuration overrides" "$start"

start=$SECONDS
apt_install "$deb"
installed_as_shipped
bash "$here/installed.sh" /usr/bin/velotip velotip
elapsed "installing again after the purge" "$start"
echo "package: passed"
