#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# The History window in a GNOME session, the program an X11 client of the compositor's Xwayland:
# three tests typed with the same slip on "e" in every sentence, then, in the program started
# again, "Storico..." from the Main window. The window is mapped over the Main window, whole on
# the screen, titled "Storico", and its pixels show the plot's lines and the keyboard with "e"
# red. The screen is kept in $VELOTIP_HISTORY_SHOT when set.
source "$(dirname "$0")/compositor.sh" "$1" xwayland_history
# A screen of 1024 x 768 rather than the nested compositor's 800 x 600, which the History window
# (a plot, a keyboard and a list, one above the other) does not fit in height.
export MUTTER_DEBUG_DUMMY_MODE_SPECS=1024x768
start_mutter
key() { on_host xdotool key --delay 60 "$@"; sleep 0.4; }
on_xwayland() { DISPLAY=$xwayland "$@"; }
visible() { on_xwayland xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true; }
find_window() { # name pattern -> window id on Xwayland
  local id=""
  for _ in $(seq 100); do
    id=$(visible "$1")
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  fail "window '$1' did not appear on Xwayland"
}
frame() { # "x y width height" of a window's client area on the Xwayland screen
  on_xwayland xwininfo -id "$1" |
    awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
         /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
transient_for() {
  on_xwayland xprop -id "$1" WM_TRANSIENT_FOR | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p'
}
same_window() { [ -n "$1" ] && [ -n "$2" ] && [ $(($1)) -eq $(($2)) ]; }

# Each sentence with a "w" typed for the "e" of "treno" and taken back at once.
type_with_slip() {
  for _ in 1 2 3 4 5; do
    on_host xdotool type --delay 25 "${sentence:0:5}"
    on_host xdotool key --delay 25 w BackSpace
    on_host xdotool type --delay 25 "${sentence:5}"
    sleep 0.3
  done
}
# The end of a test: whatever names of new records are asked, then the Records window closed.
finish_test() { # test number
  local id
  for _ in $(seq 300); do
    if [ -n "$(visible '^Nuovo record')" ]; then
      on_host xdotool type --delay 25 "Ada$1"
      key Return
      continue
    fi
    if [ -n "$(visible '^Top Ten$')" ]; then
      key space # "Chiudi"
      return 0
    fi
    sleep 0.1
  done
  fail "test $1 did not end with the Records window"
}

env -u QT_QPA_PLATFORM DISPLAY="$xwayland" "$work/velotip" &
app_pid=$!
main=$(find_window '^Velotip v\. 0\.8$')
sleep 1
key Tab Up space shift+Tab space # Easy, then "Vai!"
find_window '^Test Velocit' >/dev/null
sleep 1
key Return # "Start"
for n in 1 2 3; do
  type_with_slip
  finish_test "$n"
  [ "$n" -lt 3 ] && key Return # "Ricomincia", where the ended test leaves the focus
done
key shift+Tab Return # "Esci"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end on Esci"
wait "$app_pid" 2>/dev/null || true
kept=$(sqlite3 "$XDG_DATA_HOME/velotip/history.sqlite3" "SELECT count(*) FROM tests")
[ "$kept" = 3 ] || fail "the history holds $kept tests, not 3"

# Started again: "Storico...", last in the Main window's tab order.
env -u QT_QPA_PLATFORM DISPLAY="$xwayland" "$work/velotip" &
app_pid=$!
main=$(find_window '^Velotip v\. 0\.8$')
sleep 1
key Tab Tab Tab Tab Tab Tab space # from "Vai!" past the level and five buttons
history=$(find_window '^Storico$')
# The chart module loads and the window draws itself.
sleep 2
same_window "$(transient_for "$history")" "$main" || fail "the History window is not the Main window's"
on_xwayland xwininfo -id "$history" | grep -q "Map State: IsViewable" || fail "the History window is not viewable"
[ "$(on_xwayland xprop -id "$history" _NET_WM_NAME | sed -n 's/.* = "\(.*\)"$/\1/p')" = "Storico" ] ||
  fail "the History window's title: $(on_xwayland xprop -id "$history" _NET_WM_NAME)"
read -r x y w h <<<"$(frame "$history")"
read -r rw rh <<<"$(on_xwayland xwininfo -root | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h}')"
[ "$w" -ge 600 ] && [ "$h" -ge 600 ] || fail "the History window is ${w}x$h"
[ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$rw" ] && [ $((y + h)) -le "$rh" ] ||
  fail "the History window $x,$y ${w}x$h is not whole on the ${rw}x$rh screen"
shot save "$work/history.png" "$work/history.raw"
[ -z "${VELOTIP_HISTORY_SHOT:-}" ] || cp "$work/history.png" "$VELOTIP_HISTORY_SHOT"
python3 "$(dirname "$0")/shot.py" history "$work/history.raw" "$x" "$y" "$w" "$h" ||
  fail "the History window's pixels (the screen: ${VELOTIP_HISTORY_SHOT:-not kept})"
key Escape
for _ in $(seq 50); do [ -z "$(visible '^Storico$')" ] && break; sleep 0.1; done
[ -z "$(visible '^Storico$')" ] || fail "Escape did not close the History window"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended with the History window"
echo "xwayland_history: passed"
