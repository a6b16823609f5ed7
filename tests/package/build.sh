#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Makes the Debian packages that the package test checks and installs: the source package from
# the tree, as tools/package.sh makes it, then the binary packages from that source package
# alone, unpacked by dpkg-source in a folder of another name and length. What gets installed
# and tested is therefore what the .dsc builds. The source package made again there, beside the
# binary packages, is the same byte for byte. The program is built once, without a compiler
# cache, and nothing here needs the machine to itself: other suites run beside it.
#   build.sh <source dir> <output folder>
set -euo pipefail
top=$1
out=$2
fail() { echo "package_build: $*" >&2; exit 1; }
elapsed() { echo "package_build: $1 in $((SECONDS - $2)) s"; }
arch=$(dpkg --print-architecture)
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
rm -rf "$out"
mkdir -p "$out/tree" "$out/from-source-package"

start=$SECONDS
tree="$out/tree"
source_changes=$(SOURCE_ONLY=1 LINTIAN=0 bash "$top/tools/package.sh" "$tree" | tail -n 1)
[ "$source_changes" = "$tree/velotip_${version}_source.changes" ] ||
  fail "no _source.changes: $source_changes"
dsc="$tree/velotip_$version.dsc"
tarball="$tree/velotip_$version.tar.xz"
[ -f "$dsc" ] && [ -f "$tarball" ] || fail "the source package is not all there: $(ls "$tree")"
! ls "$tree"/*.deb >/dev/null 2>&1 || fail "binary packages were built from the tree: $(ls "$tree")"
# The source package is the .dsc and one tarball, both listed in the .changes.
[ "$(grep -c "^Format: 3.0 (native)$" "$dsc")" = 1 ] || fail "the .dsc: $(cat "$dsc")"
for file in "$(basename "$dsc")" "$(basename "$tarball")"; do
  grep -q " $file$" "$source_changes" || fail "the _source.changes lists no $file"
done
elapsed "building the source package" "$start"

start=$SECONDS
again="$out/from-source-package"
unpacked="$again/velotip-$version"
dpkg-source -x "$dsc" "$unpacked" >"$again/dpkg-source.log" 2>&1 ||
  fail "dpkg-source -x: $(cat "$again/dpkg-source.log")"
[ ! -e "$unpacked/.git" ] || fail "the source package holds .git"
# The source and binary packages, from what the source package unpacked to and nothing else.
(cd "$unpacked" && CCACHE_DISABLE=1 dpkg-buildpackage -us -uc -j"$(nproc)") \
  >"$again/dpkg-buildpackage.log" 2>&1 ||
  fail "building from the source package failed: $(tail -n 25 "$again/dpkg-buildpackage.log")"
changes="$again/velotip_${version}_$arch.changes"
for built in "$changes" "$again/velotip_${version}_$arch.deb" \
  "$again/velotip-dbgsym_${version}_$arch.deb"; do
  [ -f "$built" ] || fail "the source package's build made no $(basename "$built"): $(ls "$again")"
done
for file in "$dsc" "$tarball"; do
  cmp "$file" "$again/$(basename "$file")" ||
    fail "the source package made again from its own files differs: $(basename "$file")"
  grep -q " $(basename "$file")$" "$changes" || fail "the .changes lists no $(basename "$file")"
done
elapsed "building the source and binary packages from the source package" "$start"
echo "$changes"
