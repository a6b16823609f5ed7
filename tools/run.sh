#!/usr/bin/env bash
# Builds Velotip and starts it. The first run prepares the machine-wide records folder so
# that the person who ran this can keep records.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/tools/build.sh"

store_dir=/var/lib/velotip
if [ -z "${VELOTIP_REGISTRY:-}" ] && [ ! -w "$store_dir" ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Preparing $store_dir for the records of $(id -un)"
  "${sudo[@]}" install -d -m 0755 -o "$(id -un)" -g "$(id -gn)" "$store_dir"
fi

exec "$build/bin/velotip"
