#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# The program in a GNOME session as it starts there by default: with both a Wayland compositor
# and its Xwayland at hand, no platform named, it is an X11 client. Its windows are centred and
# over their parents, offer no maximizing, the clipboard stays empty with the Test window open
# whether it has the focus or not, a whole test can be done and the sparkle is drawn on the
# About window's pixels.
source "$(dirname "$0")/compositor.sh" "$1" xwayland
start_mutter
key() { on_host xdotool key --delay 60 "$@"; sleep 0.4; }
# The program's windows, as Xwayland knows them.
on_xwayland() { DISPLAY=$xwayland "$@"; }
find_window() { # name pattern -> window id on Xwayland
  local id=""
  for _ in $(seq 100); do
    id=$(on_xwayland xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  fail "window '$1' did not appear on Xwayland"
}
# "x y width height" of a window's client area on the Xwayland screen.
frame() {
  on_xwayland xwininfo -id "$1" |
    awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
         /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
centre() { frame "$1" | awk '{print int($1 + $3 / 2), int($2 + $4 / 2)}'; }
# Whether two points lie close: across within 2 pixels, down within the title bar's height that
# the client area's centre lies below its frame's.
near() { # "x y" "x y"
  awk -v a="$1" -v b="$2" 'BEGIN {split(a, p, " "); split(b, q, " ")
    d1 = p[1] - q[1]; d2 = p[2] - q[2]; exit !(d1 * d1 <= 4 && d2 >= -2 && d2 <= 40)}'
}
clipboard_empty() { # what: waits for the clipboard to be empty again
  for _ in $(seq 30); do
    [ -z "$(wl-paste -n 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  fail "the clipboard kept '$(wl-paste -n 2>/dev/null)' ($1)"
}
inside() { # "x y" "x y width height"
  awk -v a="$1" -v b="$2" 'BEGIN {split(a, p, " "); split(b, r, " ")
    exit !(p[1] >= r[1] && p[1] < r[1] + r[3] && p[2] >= r[2] && p[2] < r[2] + r[4])}'
}
transient_for() {
  on_xwayland xprop -id "$1" WM_TRANSIENT_FOR | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p'
}
same_window() { [ -n "$1" ] && [ -n "$2" ] && [ $(($1)) -eq $(($2)) ]; }

env -u QT_QPA_PLATFORM DISPLAY="$xwayland" "$work/velotip" &
app_pid=$!
main=$(find_window '^Velotip v\. 0\.8$')
sleep 1
root=$(on_xwayland xwininfo -root | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print int(w/2), int(h/2)}')
near "$(centre "$main")" "$root" || fail "Main window not centred: $(frame "$main") on $root"
on_xwayland xprop -id "$main" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE &&
  fail "the Main window can be maximized"
key Tab Up space shift+Tab space # Easy, then "Vai!"
test=$(find_window '^Test Velocit')
sleep 1
same_window "$(transient_for "$test")" "$main" || fail "the Test window is not the Main window's"
inside "$(centre "$test")" "$(frame "$main")" ||
  fail "Test window not over the Main window: $(frame "$test"), $(frame "$main")"
on_xwayland xprop -id "$test" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE &&
  fail "the Test window can be maximized"
shot save "$work/test-over-main.png"
[ -z "${VELOTIP_SHOTS:-}" ] || cp "$work/test-over-main.png" "$VELOTIP_SHOTS/xwayland-test-over-main.png"
# Asked all the same, by the window manager's keys: nothing changes.
before=$(frame "$test")
key super+Up
key alt+F10
kill -0 "$app_pid" 2>/dev/null || fail "maximizing ended the program"
[ "$(frame "$test")" = "$before" ] || fail "the Test window changed: $(frame "$test"), was $before"

# Text copied by a Wayland program while the Test window is open does not stay, with the focus
# on the Test window and with it elsewhere.
wl-copy "testo incollato"
clipboard_empty "Test window focused"
steal_focus
sleep 1.5
wl-copy "testo incollato"
clipboard_empty "focus elsewhere"
kill "$thief_pid"
sleep 1
click_on_test() { # x y inside the Test window, on the host: the nested screen lies at 0,0
  local x y w h
  read -r x y w h <<<"$(frame "$test")"
  on_host xdotool mousemove --sync $((x + $1)) $((y + $2)) click 1
  sleep 0.4
}

click_on_test 60 60 # on the window's face: the focus is back, still on "Start"
key Return
sleep 0.3
type_level
speed=$(find_window '^Nuovo record, migliorato')
same_window "$(transient_for "$speed")" "$test" || fail "the first name box is not the Test window's"
on_host xdotool type --delay 25 "Ada"
key Return
rate=$(find_window '^Nuovo record, [0-9.]* %!$')
same_window "$(transient_for "$rate")" "$test" || fail "the second name box is not the Test window's"
on_host xdotool type --delay 25 "Bea"
key Return
records=$(find_window '^Top Ten$')
same_window "$(transient_for "$records")" "$test" || fail "Top Ten is not the Test window's"
stored() { sqlite3 "$VELOTIP_REGISTRY" "SELECT hex(data) FROM vals WHERE lname = '$1'"; }
[ "$(stored vname)" = "41646100" ] || fail "speed record holder not stored: $(stored vname)"
key space # "Chiudi"
key Tab Tab Tab Return # "Cancella Record", from "Ricomincia" where the ended test left the focus
question=$(find_window '^Cancella Record$')
same_window "$(transient_for "$question")" "$test" || fail "the question is not the Test window's"
key Escape
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true

# The sparkle, 300 ms after the About window opens.
env -u QT_QPA_PLATFORM DISPLAY="$xwayland" "$work/velotip" &
app_pid=$!
main=$(find_window '^Velotip v\. 0\.8$')
sleep 1
key Tab Tab Tab space # "About..."
about=$(find_window '^Informazioni su')
check_spark xwayland
same_window "$(transient_for "$about")" "$main" || fail "the About window is not the Main window's"
echo "xwayland: passed"
