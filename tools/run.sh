#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Builds Velotip, without its tests and benchmarks, and starts it. Each run gives the build's
# velotip-records and the machine-wide records folder the owners and modes the package gives
# them, so that every user of the machine keeps records with this build too.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/tools/build.sh" -DBUILD_TESTING=OFF

store_dir=/var/lib/velotip
group=velotip
writer=$build/bin/velotip-records
if [ -z "${VELOTIP_REGISTRY:-}" ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # A group that exists already is used as it is, also one that is not a system group.
  getent group "$group" >/dev/null || "${sudo[@]}" addgroup --system --quiet "$group"
  # Also turns a folder of an older set-up (2775, users writing the store) into this one.
  "${sudo[@]}" mkdir -p "$store_dir"
  "${sudo[@]}" chown root:"$group" "$store_dir"
  "${sudo[@]}" chmod 2770 "$store_dir"
  # Linking writes a new file without the group and its bit, so every run sets them again.
  "${sudo[@]}" chown root:"$group" "$writer"
  "${sudo[@]}" chmod 2755 "$writer"
  "${sudo[@]}" "$writer" --init
fi

exec "$build/bin/velotip"
