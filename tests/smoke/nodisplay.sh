#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Without a display the program says so in one line and ends with status 1, not an abort: with
# no display named at all, and with one named where no X server listens.
set -uo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expected="Velotip richiede un desktop grafico e non è stato trovato nessun display."

check() { # scenario, then the environment changes
  local scenario=$1 status
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" VELOTIP_REGISTRY="$work/r.sqlite3" \
    "$exe" >"$work/out" 2>"$work/err" </dev/null
  status=$?
  [ "$status" -eq 1 ] || { echo "$scenario: exit status $status, expected 1" >&2; cat "$work/err" >&2; exit 1; }
  [ "$(cat "$work/err")" = "$expected" ] || {
    echo "$scenario: standard error was:" >&2; cat "$work/err" >&2; exit 1; }
  [ ! -s "$work/out" ] || { echo "$scenario: unexpected output" >&2; exit 1; }
}

check "no display named"
check "xcb named, no display" QT_QPA_PLATFORM=xcb
# A display number no X server here serves.
check "unreachable display" DISPLAY=:65000
echo "nodisplay: ok"
