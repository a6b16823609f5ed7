#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Makes Velotip's Debian source package (native: this repository is its upstream, so the .dsc
# and one .tar.xz are the whole source) and the binary packages from it with dpkg-buildpackage,
# in a copy of the source tree under the output folder (default: debian/ in the build folder,
# BUILD_DIR overrides), so the tree itself stays clean. Prints the .changes file, which lists
# the source and binary packages, then what lintian says of them (LINTIAN=0 skips it).
# SOURCE_ONLY=1 makes the source package alone, listed in a _source.changes file.
#   package.sh [output folder]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-${BUILD_DIR:-$top/build}/debian}
"$top/tools/deps.sh"

version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
src="$out/velotip-$version"
rm -rf "$src"
mkdir -p "$src"
out=$(cd "$out" && pwd)
# The source files only, never a build folder.
if [ "$(git -C "$top" rev-parse --show-toplevel 2>/dev/null)" = "$top" ]; then
  git -C "$top" ls-files -z --cached --others --exclude-standard |
    tar -C "$top" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$src" -xf -
else
  tar -C "$top" --exclude-vcs --exclude='./build*' --exclude='./obj-*' -cf - . | tar -C "$src" -xf -
fi

# File dates in the packages, and in the source tarball, come from the sources where older than
# the changelog's latest entry: give every file that date, so that the moment of a clone or
# checkout never shows.
find "$src" -exec touch -h -d "@$(dpkg-parsechangelog -l "$top/debian/changelog" -S Timestamp)" {} +

log="$out/dpkg-buildpackage.log"
parts=(-j"$(nproc)")
changes="$out/velotip_${version}_$(dpkg --print-architecture).changes"
if [ "${SOURCE_ONLY:-0}" = 1 ]; then
  parts=(-S)
  changes="$out/velotip_${version}_source.changes"
fi
(cd "$src" && dpkg-buildpackage -us -uc "${parts[@]}") >"$log" 2>&1 ||
  { tail -n 25 "$log" | cut -c1-300 >&2; echo "package: dpkg-buildpackage failed, see $log" >&2; exit 1; }
[ -f "$changes" ] || { echo "package: no $changes" >&2; exit 1; }
echo "$changes"
if [ "${LINTIAN:-1}" != 0 ]; then
  lintian --fail-on error,warning --info --tag-display-limit 0 "$changes"
fi
