#!/usr/bin/env bash
# Starts the real program under a private X server, from a folder of its own, and drives it
# with the keyboard as a user would: Easy, "Vai!", "Start", five sentences, "Esci".
set -euo pipefail
exe=$1
work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "smoke: $*" >&2; [ -n "${DISPLAY:-}" ] && xwininfo -root -tree >&2 || true; exit 1; }

cp "$exe" "$work/velotip"
sentence="Il treno parte alle otto e arriva a Roma."
for _ in 1 2 3 4 5 6 7 8; do printf '%s\r\n' "$sentence"; done >"$work/txt_list.txt"
export VELOTIP_REGISTRY="$work/registry.sqlite3"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "no X server"
export DISPLAY=":$(cat "$work/display")"
export QT_QPA_PLATFORM=xcb

click_on() { # window x y, relative to the window
  xdotool mousemove --sync --window "$1" "$2" "$3" click 1
}
wait_window() { # name pattern -> window id
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  fail "window '$1' did not appear"
}
no_message_box() { # the plain message and the error box both carry the bare title
  if xdotool search --onlyvisible --name '^Velotip$' >/dev/null 2>&1; then
    fail "a message box came up ($1)"
  fi
}

"$work/velotip" &
app_pid=$!

main=$(wait_window '^Velotip v\. 0\.8$')
xdotool windowfocus --sync "$main"
sleep 0.3
xdotool key Tab Up space # Easy
sleep 0.2
click_on "$main" 416 72 # "Vai!", first in the right-hand column

test=$(wait_window '^Test Velocit')
xdotool windowfocus --sync "$test"
sleep 0.3
no_message_box "opening the test"
xdotool key space # "Start"
sleep 0.3
for _ in 1 2 3 4 5; do
  xdotool type --delay 15 "$sentence"
  sleep 0.2
done
# Both records of a first test are new: each asks for its holder's name.
speed=$(wait_window '^Nuovo record, migliorato di [0-9]* caratteri\.$')
xdotool windowfocus --sync "$speed"
sleep 0.3
xdotool type --delay 15 "Ada"
xdotool key Return
rate=$(wait_window '^Nuovo record, [0-9.]* %!$')
xdotool windowfocus --sync "$rate"
sleep 0.3
xdotool type --delay 15 "Bea"
xdotool key Return
records=$(wait_window '^Top Ten$')
no_message_box "end of the test"
stored() { sqlite3 "$VELOTIP_REGISTRY" "SELECT hex(data) FROM vals WHERE lname = '$1'"; }
[ "$(stored vname)" = "41646100" ] || fail "speed record holder not stored: $(stored vname)"
[ "$(stored ename)" = "42656100" ] || fail "error record holder not stored: $(stored ename)"
xdotool windowfocus --sync "$records"
sleep 0.3
xdotool key space # "Chiudi"
sleep 0.5
xdotool search --onlyvisible --name '^Top Ten$' >/dev/null 2>&1 && fail "Top Ten did not close"

click_on "$test" 133 298 # "Esci", second in the bottom row
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then fail "the program did not end on Esci"; fi
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "exit status $status"
echo "smoke: passed"
