#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# The program as a Wayland client of weston (nested in a private X server), whose default set-up
# has no Xwayland: the maximize button of Qt's own title bar, pressed on a name dialog and on
# the question of "Cancella Record", leaves the program running, and the record is stored.
source "$(dirname "$0")/compositor.sh" "$1" weston
for tool in weston weston-debug; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing"
done
export QT_QPA_PLATFORM=wayland
# Weston's debug stream of its scene tells where it put each window.
DISPLAY=$host weston --debug --backend=x11-backend.so --socket="$WAYLAND_DISPLAY" --width=1024 \
  --height=768 --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
on_exit "kill $weston_pid; wait $weston_pid"
for _ in $(seq 300); do [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] || fail "weston did not start: $(cat "$work/weston.log")"
for _ in $(seq 100); do
  nested=$(on_host xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "Weston Compositor.*/\1/p' |
    head -n 1)
  [ -n "$nested" ] && break
  sleep 0.1
done
[ -n "$nested" ] || fail "no window of weston"
on_host xdotool windowfocus --sync "$nested" || true

log="$work/weston-client.log"
key() { on_host xdotool key --delay 60 "$@"; sleep 0.4; }
# "left top right bottom" of the window titled exactly so, as weston placed it (its frame,
# which Qt draws itself, included).
placed() { # title
  local place=""
  for _ in $(seq 100); do
    place=$(timeout 10 weston-debug scene-graph 2>/dev/null | awk -v title="'$1' of" '
      index($0, "top-level window " title) { found = 1; next }
      found && /position:/ { gsub(/[(),>-]/, " "); print $2, $3, $4, $5; exit }') || true
    [ -n "$place" ] && { echo "$place"; return 0; }
    sleep 0.1
  done
  fail "weston does not show '$1'"
}
# Presses the maximize button of Qt's own title bar (the second from the right, in the middle
# of the bar) and checks that the request went out and the program is still there.
maximize() { # title toplevel
  local left top right bottom
  read -r left top right bottom <<<"$(placed "$1")"
  sleep 1 # drawn and ready for the click
  on_host xdotool mousemove --sync $((right - 40)) $((top + 15)) click 1
  for _ in $(seq 100); do grep -q "$2\.set_maximized()" "$log" && break; sleep 0.1; done
  grep -q "$2\.set_maximized()" "$log" || fail "the maximize button of '$1' was not pressed"
  sleep 1.5 # the compositor's answer, and any fatal error it would bring
  kill -0 "$app_pid" 2>/dev/null || fail "the maximize button of '$1' ended the program"
}

WAYLAND_DEBUG=client "$work/velotip" 2>"$log" &
app_pid=$!
wait_log "$log" 'set_title\("Velotip v\. 0\.8"\)' "the Main window"
wait_log "$log" 'wl_keyboard@[0-9]+\.enter' "the keyboard focus"
placed "Velotip v. 0.8" >/dev/null
sleep 1
key Tab Up space shift+Tab space # Easy, then "Vai!"
wait_log "$log" 'set_title\("Test Velocit' "the Test window"
sleep 1
key Return # "Start"
type_level
wait_log "$log" 'set_title\("Nuovo record, migliorato' "the first name box"
title=$(grep -Eo 'set_title\("Nuovo record, migliorato[^"]*"\)' "$log" | tail -n 1 |
  sed -E 's/set_title\("(.*)"\)/\1/')
maximize "$title" "$(toplevel_titled "$log" 'Nuovo record, migliorato[^"]*')"
on_host xdotool type --delay 25 "Ada"
key Return
wait_log "$log" 'set_title\("Nuovo record, [0-9.]+ %!"\)' "the second name box"
sleep 0.5
on_host xdotool type --delay 25 "Bea"
key Return
wait_log "$log" 'set_title\("Top Ten"\)' "the Records window"
stored() { sqlite3 "$VELOTIP_REGISTRY" "SELECT hex(data) FROM vals WHERE lname = '$1'"; }
[ "$(stored vname)" = "41646100" ] || fail "speed record holder not stored: $(stored vname)"
[ "$(stored ename)" = "42656100" ] || fail "error record holder not stored: $(stored ename)"
sleep 0.5
# The Tabs go to the Test window only once the keyboard has come back to it.
enters=$(grep -Ec 'wl_keyboard@[0-9]+\.enter' "$log")
key space # "Chiudi"
for _ in $(seq 100); do
  [ "$(grep -Ec 'wl_keyboard@[0-9]+\.enter' "$log")" -gt "$enters" ] && break
  sleep 0.1
done
sleep 0.5
key Tab Tab Tab Return # "Cancella Record", from "Ricomincia" where the ended test left the focus
wait_log "$log" 'set_title\("Cancella Record"\)' "the question"
maximize "Cancella Record" "$(toplevel_titled "$log" 'Cancella Record')"
key Escape
sleep 0.5
[ "$(stored vname)" = "41646100" ] || fail "the records went away on No"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
grep -q 'fatal error' "$log" && fail "the Wayland connection broke: $(grep 'fatal error' "$log")"
echo "weston: passed"
