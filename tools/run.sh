#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Builds Velotip, without its tests and benchmarks, and starts it. The first run prepares the
# machine-wide records folder so that the person who ran this can keep records.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/tools/build.sh" -DBUILD_TESTING=OFF

store_dir=/var/lib/velotip
if [ -z "${VELOTIP_REGISTRY:-}" ]; then
  if [ ! -e "$store_dir" ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Preparing $store_dir for the records of $(id -un)"
    "${sudo[@]}" install -d -m 0755 -o "$(id -un)" -g "$(id -gn)" "$store_dir"
  elif [ ! -w "$store_dir" ]; then
    # An administrator's set-up is left as it is (see the README on sharing the records).
    echo "Note: $store_dir is not writable for $(id -un): Velotip will show and keep no records." >&2
  fi
fi

exec "$build/bin/velotip"
