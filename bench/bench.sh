#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Start-up against a minimal Qt Widgets program, then the keystroke figures, on one private X
# server. Run after a build: bench/bench.sh [build folder] [start-up runs]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$top/build}/bin
runs=${2:-9}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$1/bench_startup" "$2"
  echo
  QT_QPA_PLATFORM=xcb "$1/bench_keystroke" 2>/dev/null' _ "$bin" "$runs"
