#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Compiles the Italian and German UTF-8 locales into the given folder (for LOCPATH), once:
# the suites that show figures run again in those settings, where the decimal separator is a
# comma. Needs the locale sources of Debian's "locales" package; no root, no system archive.
set -euo pipefail
dir=${1:?usage: locales.sh FOLDER}
mkdir -p "$dir"
for name in it_IT de_DE; do
  out="$dir/$name.UTF-8"
  [ -s "$out/LC_NUMERIC" ] && [ -s "$out/LC_CTYPE" ] && continue
  rm -rf "$out.part"
  # localedef warns (and exits 1) about harmless details of the sources; the files decide.
  localedef -i "$name" -f UTF-8 "$out.part" 2>/dev/null || true
  [ -s "$out.part/LC_NUMERIC" ] && [ -s "$out.part/LC_CTYPE" ] || {
    echo "locales.sh: cannot compile $name.UTF-8 (is the 'locales' package installed?)" >&2
    exit 1
  }
  rm -rf "$out"
  mv "$out.part" "$out"
done
