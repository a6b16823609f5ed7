#!/usr/bin/env bash
# Builds Velotip and makes its Debian package, velotip_<version>-<revision>_<arch>.deb, in the
# build folder (BUILD_DIR overrides), then lists what lintian says of it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/tools/build.sh"
cpack --config "$build/CPackConfig.cmake" -B "$build" >"$build/cpack.log" ||
  { cat "$build/cpack.log" >&2; exit 1; }
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' "$build/cpack.log")
echo "$deb"
lintian --fail-on error --tag-display-limit 0 "$deb"
