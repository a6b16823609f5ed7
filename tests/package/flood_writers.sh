#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# A flood of one user's requests: <count> installed writers started at once, each offering a
# record that beats nothing. Writes "started" to <file> once all are running, and waits for
# them.
#   flood_writers.sh <writer> <count> <file>
offer=$'speed 1 1 416461\nrate 0 0p+0 -'
for _ in $(seq "$2"); do
  "$1" 1 offer Easy <<<"$offer" >/dev/null 2>&1 &
done
echo started >"$3"
wait
