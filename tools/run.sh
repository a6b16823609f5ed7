#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Builds Velotip, without its tests and benchmarks, and starts it. Each run gives the build's
# velotip-records and the machine-wide records folder the owners and modes the package gives
# them (the system user velotip, set-user-id), so that every user of the machine keeps records
# with this build too.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/tools/build.sh" -DBUILD_TESTING=OFF

store_dir=/var/lib/velotip
user=velotip
group=velotip
writer=$build/bin/velotip-records
if [ -z "${VELOTIP_REGISTRY:-}" ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # A group and user that exist already are used as they are, also ones that are not system
  # ones. The user has no home and no login shell: it only runs the writer.
  getent group "$group" >/dev/null || "${sudo[@]}" addgroup --system --quiet "$group"
  getent passwd "$user" >/dev/null ||
    "${sudo[@]}" adduser --system --quiet --ingroup "$group" --no-create-home \
      --home /nonexistent --shell /usr/sbin/nologin "$user"
  # Also turns a folder of an older set-up (root:velotip 2770 or 2775, the group writing the
  # store) into this one; two leading zeros clear its set-group-id bit.
  "${sudo[@]}" mkdir -p "$store_dir"
  "${sudo[@]}" chown "$user:$group" "$store_dir"
  "${sudo[@]}" chmod 00700 "$store_dir"
  # Linking writes a new file without the owner and its bits, so every run sets them again.
  "${sudo[@]}" chown "$user:$group" "$writer"
  "${sudo[@]}" chmod 6755 "$writer"
  "${sudo[@]}" "$writer" --init
fi

exec "$build/bin/velotip"
