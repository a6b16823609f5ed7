#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Builds Velotip with its tests and runs every suite headless.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/tools/build.sh" -DBUILD_TESTING=ON
# The Italian and German locales for the suites that run again in those sessions.
"$top/tools/locales.sh" "$build/locales"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j 2 --timeout 300
