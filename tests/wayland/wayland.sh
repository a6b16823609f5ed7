#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# The program as a Wayland client of GNOME's compositor (nested in a private X server), with
# the platform named explicitly: every window and box has its parent, a whole test can be
# done, no maximize request ends it, a minimized Test window comes back, and the sparkle is
# drawn on the About window's pixels.
source "$(dirname "$0")/compositor.sh" "$1" wayland
start_mutter
export QT_QPA_PLATFORM=wayland
log="$work/wayland.log"
key() { on_host xdotool key --delay 60 "$@"; sleep 0.4; }
# Keyboard focus given to one of the program's windows, counted in the protocol log.
enters() { grep -Ec 'wl_keyboard@[0-9]+\.enter' "$log" || true; }
wait_enter() { # count before, what
  for _ in $(seq 100); do [ "$(enters)" -gt "$1" ] && return 0; sleep 0.1; done
  fail "$2 did not get the keyboard focus"
}

sleep 1 # the compositor's background drawn
shot save "$work/empty.png" "$work/empty.raw"
WAYLAND_DEBUG=client "$work/velotip" 2>"$log" &
app_pid=$!
wait_log "$log" 'set_title\("Velotip v\. 0\.8"\)' "the Main window"
main=$(toplevel_titled "$log" 'Velotip v\. 0\.8')
wait_log "$log" 'wl_keyboard@[0-9]+\.enter' "the keyboard focus"
# The fixed size is told to the compositor, which then offers no maximizing.
grep -Eq "${main}\.set_min_size\(([0-9]+), ([0-9]+)\)" "$log" || fail "no minimum size"
min=$(grep -E "${main}\.set_min_size" "$log" | tail -n 1 | sed -E 's/.*\((.*)\).*/\1/')
max=$(grep -E "${main}\.set_max_size" "$log" | tail -n 1 | sed -E 's/.*\((.*)\).*/\1/')
[ "$min" = "$max" ] || fail "Main window not of fixed size: min $min, max $max"
sleep 1
# Qt draws its own title bar here, maximize button included. The compositor puts the first
# window in the middle of the screen's width; the button is the second from the right of the
# title bar, in its middle row.
wait_log "$log" 'set_window_geometry\(0, 0, [0-9]+, [0-9]+\)' "the Main window's size"
read -r width <<<"$(grep -E 'set_window_geometry\(0, 0, [0-9]+, [0-9]+\)' "$log" | tail -n 1 |
  sed -E 's/.*\(0, 0, ([0-9]+), [0-9]+\).*/\1/')"
screen_width=$(on_host xwininfo -id "$nested" | awk '/Width:/ {print $NF}')
right=$(((screen_width + width) / 2))
top=
for _ in $(seq 30); do # until the window is drawn
  shot save "$work/main.png" "$work/main.raw"
  top=$(python3 "$(dirname "$0")/shot.py" top "$work/empty.raw" "$work/main.raw" $((right - 100)) \
    2>/dev/null) && break
  sleep 0.3
done
[ -n "$top" ] || fail "the Main window was not drawn"
on_host xdotool mousemove --sync $((right - 40)) $((top + 15)) click 1
sleep 1.5
kill -0 "$app_pid" 2>/dev/null || fail "the maximize button ended the program"
grep -q "${main}\.set_maximized()" "$log" || fail "the maximize button was not pressed"
# Asked to be normal again, with the fixed size back.
min=$(grep -E "${main}\.set_min_size" "$log" | tail -n 1 | sed -E 's/.*\((.*)\).*/\1/')
max=$(grep -E "${main}\.set_max_size" "$log" | tail -n 1 | sed -E 's/.*\((.*)\).*/\1/')
[ "$min" = "$max" ] || fail "Main window not of fixed size after maximizing: min $min, max $max"
focus=$(enters)
key Tab Up space shift+Tab space # Easy, then "Vai!"
wait_log "$log" 'set_title\("Test Velocit' "the Test window"
wait_enter "$focus" "the Test window"
sleep 1
[ "$(parent_of "$log" 'Test Velocit[^"]*')" = "$main" ] || fail "the Test window has no parent"
testwin=$(toplevel_titled "$log" 'Test Velocit[^"]*')
shot save "$work/test-over-main.png"
[ -z "${VELOTIP_SHOTS:-}" ] || cp "$work/test-over-main.png" "$VELOTIP_SHOTS/wayland-test-over-main.png"

# A maximize request from the compositor's own key: the window stays and keeps its size.
key super+Up
key alt+F10
kill -0 "$app_pid" 2>/dev/null || fail "maximizing ended the program"

# Qt's title bar offers minimize as well, and xdg-shell has no request that shows the window
# again. The compositor hands the focus to the Main window, which the Test window blocks: the
# Test window is then shown again, as a new toplevel, over the Main window and with the focus.
# The title bar's minimize button is the third from the right, in its middle row.
shot save "$work/test.png" "$work/test.raw"
shot_py() { python3 "$(dirname "$0")/shot.py" "$@"; }
test_top=$(shot_py top "$work/main.raw" "$work/test.raw" 100) || fail "the Test window is not drawn"
test_left=$(shot_py left "$work/main.raw" "$work/test.raw" $((test_top + 15))) ||
  fail "the Test window's left edge is not drawn"
test_surface=$(grep -E "xdg_surface@[0-9]+\.get_toplevel\(new id ${testwin}\)" "$log" | tail -n 1 |
  sed -E 's/.*(xdg_surface@[0-9]+)\.get_toplevel.*/\1/')
read -r test_width <<<"$(grep -E "${test_surface}\.set_window_geometry\(0, 0, [0-9]+, [0-9]+\)" \
  "$log" | tail -n 1 | sed -E 's/.*\(0, 0, ([0-9]+), [0-9]+\).*/\1/')"
[ -n "$test_width" ] || fail "no size of the Test window"
test_right=$((test_left + test_width))
titles=$(grep -Ec 'set_title\("Test Velocit' "$log")
on_host xdotool mousemove --sync $((test_right - 64)) $((test_top + 15)) click 1
wait_log "$log" "${testwin}\.set_minimized\(\)" "the Test window's minimize request"
for _ in $(seq 150); do
  [ "$(grep -Ec 'set_title\("Test Velocit' "$log")" -gt "$titles" ] && break
  sleep 0.1
done
[ "$(grep -Ec 'set_title\("Test Velocit' "$log")" -gt "$titles" ] ||
  fail "the minimized Test window was not shown again"
testwin=$(toplevel_titled "$log" 'Test Velocit[^"]*')
[ "$(parent_of "$log" 'Test Velocit[^"]*')" = "$main" ] ||
  fail "the Test window shown again has no parent"
test_surface=$(grep -E "xdg_surface@[0-9]+\.get_toplevel\(new id ${testwin}\)" "$log" | tail -n 1 |
  sed -E 's/.*(xdg_surface@[0-9]+)\.get_toplevel.*/\1/')
test_wl=$(grep -E "get_xdg_surface\(new id ${test_surface}, wl_surface@[0-9]+\)" "$log" |
  tail -n 1 | sed -E 's/.*(wl_surface@[0-9]+)\).*/\1/')
[ -n "$test_wl" ] || fail "no surface of the Test window shown again"
wait_log "$log" "wl_keyboard@[0-9]+\.enter\([0-9]+, ${test_wl}," \
  "the keyboard focus of the Test window shown again"
back=
for _ in $(seq 50); do
  shot save "$work/back.png" "$work/back.raw"
  # The title bar as it was, drawn as the active window's.
  shot_py same "$work/test.raw" "$work/back.raw" "$test_left" "$test_top" $((test_right - 80)) \
    $((test_top + 28)) >/dev/null 2>&1 && { back=1; break; }
  sleep 0.2
done
[ -n "$back" ] || fail "the Test window was not shown again as it was"
kill -0 "$app_pid" 2>/dev/null || fail "minimizing ended the program"

key Return # "Start"
type_level
wait_log "$log" 'set_title\("Nuovo record, migliorato' "the first name box"
sleep 0.5
[ "$(parent_of "$log" 'Nuovo record, migliorato[^"]*')" = "$testwin" ] ||
  fail "the first name box has no parent"
on_host xdotool type --delay 25 "Ada"
key Return
wait_log "$log" 'set_title\("Nuovo record, [0-9.]+ %!"\)' "the second name box"
sleep 0.5
[ "$(parent_of "$log" 'Nuovo record, [0-9.]+ %!')" = "$testwin" ] ||
  fail "the second name box has no parent"
on_host xdotool type --delay 25 "Bea"
key Return
wait_log "$log" 'set_title\("Top Ten"\)' "the Records window"
sleep 0.5
[ "$(parent_of "$log" 'Top Ten')" = "$testwin" ] || fail "the Records window has no parent"
stored() { sqlite3 "$VELOTIP_REGISTRY" "SELECT hex(data) FROM vals WHERE lname = '$1'"; }
[ "$(stored vname)" = "41646100" ] || fail "speed record holder not stored: $(stored vname)"
focus=$(enters)
key space # "Chiudi"
wait_enter "$focus" "the Test window"
key Tab Tab Tab Return # "Cancella Record", from "Ricomincia" where the ended test left the focus
wait_log "$log" 'set_title\("Cancella Record"\)' "the question"
sleep 0.5
[ "$(parent_of "$log" 'Cancella Record')" = "$testwin" ] || fail "the question has no parent"
key Escape
[ "$(stored vname)" = "41646100" ] || fail "the records went away on No"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true

# The About window: the sparkle plays on its update button 300 ms after it opens.
WAYLAND_DEBUG=client "$work/velotip" 2>"$log" &
app_pid=$!
wait_log "$log" 'set_title\("Velotip v\. 0\.8"\)' "the Main window (second run)"
wait_log "$log" 'wl_keyboard@[0-9]+\.enter' "the keyboard focus (second run)"
sleep 1
key Tab Tab Tab space # "About..."
wait_log "$log" 'set_title\("Informazioni su' "the About window"
check_spark wayland
[ "$(parent_of "$log" 'Informazioni su[^"]*')" = "$(toplevel_titled "$log" 'Velotip v\. 0\.8')" ] ||
  fail "the About window has no parent"
echo "wayland: passed"
