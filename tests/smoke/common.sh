# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Shared by the smoke scenarios: a copy of the program in a folder of its own, a private X
# server, and small helpers to find and drive windows. Source it with the program's path and
# the scenario's name; add cleanup steps with on_exit.
set -euo pipefail
exe=$1
scenario=$2
work=$(mktemp -d)
exit_steps=()
app_pid=
on_exit() { exit_steps+=("$1"); }
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  local step
  for step in "${exit_steps[@]}"; do eval "$step" || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$scenario: $*" >&2; [ -n "${DISPLAY:-}" ] && xwininfo -root -tree >&2 || true; exit 1; }
# A run in a named session (tests/VelotipTest.cmake) must really have that locale's numbers.
if [ -n "${VELOTIP_TEST_LOCALE:-}" ] && [ "$(locale decimal_point 2>/dev/null)" != "," ]; then
  fail "the locale $VELOTIP_TEST_LOCALE is not in effect"
fi

cp "$exe" "$work/velotip"
# The HTTP and History modules go with the program, which looks for them beside itself.
cp "$(dirname "$exe")"/velotip-http.so "$(dirname "$exe")"/velotip-history.so "$work/"
# So does the records writer, which keeps the store the program names (VELOTIP_REGISTRY).
cp "$(dirname "$exe")"/velotip-records "$work/"
# The typist's history of the scenario's tests stays in its folder.
export XDG_DATA_HOME="$work/data"
sentence="Il treno parte alle otto e arriva a Roma."
for _ in 1 2 3 4 5 6 7 8; do printf '%s\r\n' "$sentence"; done >"$work/txt_list.txt"
export VELOTIP_REGISTRY="$work/registry.sqlite3"

start_x_server() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  local xvfb_pid=$!
  on_exit "kill $xvfb_pid"
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "no X server"
  export DISPLAY=":$(cat "$work/display")"
  export QT_QPA_PLATFORM=xcb
}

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
wait_gone() { # name pattern
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "window '$1' did not close"
}
no_message_box() { # the plain message and the error box both carry the bare title
  if xdotool search --onlyvisible --name '^Velotip$' >/dev/null 2>&1; then
    fail "a message box came up ($1)"
  fi
}
# Starts the program (the copy beside this scenario, or the given one) and picks Easy on the
# Main window, whose id it leaves in $main; "Vai!" is left to the caller.
start_on_easy() {
  "${1:-$work/velotip}" &
  app_pid=$!
  main=$(wait_window '^Velotip v\. 0\.8$')
  xdotool windowfocus --sync "$main"
  sleep 0.3
  xdotool key Tab Up space # Easy
  sleep 0.2
}
# Starts the program on Easy and opens the Test window, whose id it leaves in $test.
open_easy_test() {
  start_on_easy "$@"
  click_on "$main" 416 72 # "Vai!", first in the right-hand column
  test=$(wait_window '^Test Velocit')
}
# Waits for the program to end on its own and checks its exit status.
expect_exit_zero() {
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end ($1)"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" -eq 0 ] || fail "exit status $status"
}
