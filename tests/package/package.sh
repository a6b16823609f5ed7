#!/usr/bin/env bash
# Makes the Debian package from the build tree's binaries and checks it: lintian, the file list,
# the desktop entry, the AppStream data. Then installs it: on this machine when running as root
# on a machine without Velotip of its own (CI), else in a throwaway folder; runs the smoke test
# against the installed program; and on the machine, has two members of the group share the
# records while a user outside the group neither sees nor stores any. Purges the package at the end.
#   package.sh <build dir> <store_probe> <AppStream id> <records file>
set -euo pipefail
build=$1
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

# The package, from the binaries the build made.
start=$SECONDS
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
deb="$work/out/velotip_0.8.0-1_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$work/out")"
elapsed "cpack" "$start"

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

start=$SECONDS
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian found errors: $(cat "$work/lintian.log")"
grep '^[EW]:' "$work/lintian.log" || true
elapsed "lintian" "$start"

# Every file and link, with its mode and owner.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $1, $2, $6 $7 $8 }' |
  sort >"$work/files"
sort >"$work/expected" <<EOF2
lrwxrwxrwx root/root usr/bin/velotip->../lib/velotip/velotip
-rwxr-xr-x root/root usr/lib/velotip/velotip
-rw-r--r-- root/root usr/lib/velotip/velotip-http.so
-rw-r--r-- root/root usr/lib/velotip/help.htm
-rw-r--r-- root/root usr/lib/velotip/txt_list.txt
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

root="$work/root"
dpkg-deb -x "$deb" "$root"
for size in 16 24 32 48 64 128 256; do
  got=$(file -b "$root/usr/share/icons/hicolor/${size}x$size/apps/velotip.png")
  [[ "$got" == "PNG image data, $size x $size,"* ]] || fail "the ${size}px icon is: $got"
done
desktop="$root/usr/share/applications/velotip.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate refused the desktop entry"
grep -qx 'Comment=Velotip 0.8 - Testa la tua velocità di scrittura con la tastiera.' "$desktop" ||
  fail "the desktop entry's comment: $(grep '^Comment' "$desktop")"
grep -qx 'Name=Velotip' "$desktop" || fail "the desktop entry's name: $(grep '^Name' "$desktop")"
grep -q '^Categories=\(.*;\)\?Education;' "$desktop" || fail "not in Education: $(grep '^Categories' "$desktop")"
metainfo="$root/usr/share/metainfo/$appstream_id.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refused the metainfo"
for needle in "<id>$appstream_id</id>" '<release version="0.8"' '<p xml:lang="it">' \
  '<screenshot type="default">' '<content_rating type="oars-1.1"' \
  '<launchable type="desktop-id">velotip.desktop</launchable>'; do
  grep -qF "$needle" "$metainfo" || fail "the metainfo lacks $needle"
done
man_warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l \
  "$root/usr/share/man/man1/velotip.1.gz" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "the manual page: $man_warnings"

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
  elif [ -e "$store_dir" ]; then
    reason="$store_dir exists already"
  fi
fi

if [ -n "$reason" ]; then
  echo "package: $reason: checking the unpacked package in a throwaway folder instead;" \
    "the install scripts and the two users are not tried" >&2
  [ "$(readlink -f "$root/usr/bin/velotip")" = "$root/usr/lib/velotip/velotip" ] ||
    fail "the link /usr/bin/velotip leads to $(readlink "$root/usr/bin/velotip")"
  bash "$here/../smoke/smoke.sh" "$root/usr/lib/velotip/velotip"
  bash "$here/installed.sh" "$root/usr/bin/velotip" velotip
  exit 0
fi

start=$SECONDS
on_exit "dpkg --purge velotip >/dev/null 2>&1"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 \
  --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
  fail "installing failed: $(tail -n 20 "$work/install.log")"
elapsed "installing" "$start"

group_line=$(getent group velotip) || fail "no group velotip after installing"
gid=$(cut -d: -f3 <<<"$group_line")
[ "$gid" -lt 1000 ] || fail "the group velotip is not a system group (gid $gid)"
[ "$(stat -c '%U:%G %a' "$store_dir")" = "root:velotip 2775" ] ||
  fail "$store_dir is $(stat -c '%U:%G %a' "$store_dir")"
[ "$(readlink -f /usr/bin/velotip)" = /usr/lib/velotip/velotip ] ||
  fail "/usr/bin/velotip leads to $(readlink -f /usr/bin/velotip)"

start=$SECONDS
bash "$here/../smoke/smoke.sh" /usr/lib/velotip/velotip
bash "$here/installed.sh" /usr/bin/velotip velotip
elapsed "smoke test of the installed program" "$start"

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

# The records stay when the package goes and go with a purge only.
dpkg --remove velotip >"$work/remove.log" 2>&1 || fail "removing failed: $(cat "$work/remove.log")"
[ -f "$store" ] || fail "removing the package took the records"
dpkg --purge velotip >"$work/purge.log" 2>&1 || fail "purging failed: $(cat "$work/purge.log")"
[ ! -e "$store_dir" ] || fail "purging left $store_dir"
echo "package: passed"
