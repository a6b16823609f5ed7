#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Starts the installed program in place, through its link in the PATH's folder, under a private
# X server: it must find its sentences beside itself (a missing file shows a message box when
# the Test window opens). Then, under a headless weston, checks that the program gives the
# compositor its desktop file's name, by which a Wayland session finds the program's name and
# icon.
#   installed.sh <link to the program> <desktop file id>
smoke_dir=$(cd "$(dirname "$0")/../smoke" && pwd)
source "$smoke_dir/common.sh" "$(readlink -f "$1")" installed # copies it, unused here
link=$1
desktop_id=$2
start_x_server

open_easy_test "$link"
sleep 0.5
no_message_box "opening the test from the installed program"
click_on "$test" 133 298 # "Esci"
expect_exit_zero "on Esci"

# tools/deps.sh installs weston: without it the set-up is broken, not the check done.
command -v weston >/dev/null 2>&1 || fail "weston is missing"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=headless-backend.so --socket=wayland-velotip --idle-time=0 \
  >"$work/weston.log" 2>&1 &
on_exit "kill $!"
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/wayland-velotip" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/wayland-velotip" ] || fail "weston did not start: $(cat "$work/weston.log")"
# The client's side of the protocol, as the program sends it.
WAYLAND_DISPLAY=wayland-velotip QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
  "$link" 2>"$work/wayland.log" &
app_pid=$!
for _ in $(seq 150); do
  grep -q 'xdg_toplevel@[0-9]*\.set_app_id' "$work/wayland.log" && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
app_id=$(sed -n 's/.*xdg_toplevel@[0-9]*\.set_app_id("\([^"]*\)").*/\1/p' "$work/wayland.log" |
  head -n 1)
[ "$app_id" = "$desktop_id" ] ||
  fail "the Wayland app id is '$app_id', not '$desktop_id': $(grep -v '^\[' "$work/wayland.log" |
    head -n 20)"
echo "installed: passed (Wayland app id $app_id)"
