#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# What a user may try to stall every other user's records: runs the installed writer with
# offers of its own, one after another, and sends each one SIGSTOP as soon as /proc/locks
# shows it holding a lock. Each try's outcome ("stopped" or "refused") is a line of
# <folder>/stops, the first one also of <folder>/caught. A writer that did stop is kept
# stopped for 8 seconds, while another user stores, then continued.
#   stop_writers.sh <writer> <folder> <tries>
writer=$1
out=$2
tries=$3
offer=$'speed 1 1 436964\nrate 0 0p+0 -'
for _ in $(seq "$tries"); do
  "$writer" 1 offer Easy <<<"$offer" >/dev/null 2>&1 &
  pid=$!
  # Until it has ended: its folder stays while it is a zombie, so its state is read.
  while read -r _ _ state _ 2>/dev/null <"/proc/$pid/stat" && [ "$state" != Z ]; do
    awk -v pid="$pid" '$2 != "->" && $5 == pid { found = 1 } END { exit !found }' /proc/locks ||
      continue
    if kill -STOP "$pid" 2>>"$out/kill.log"; then
      echo stopped | tee -a "$out/caught" >>"$out/stops"
      sleep 8
      kill -CONT "$pid"
    else
      echo refused | tee -a "$out/caught" >>"$out/stops"
    fi
    break
  done
  wait "$pid"
done
