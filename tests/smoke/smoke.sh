#!/usr/bin/env bash
# Starts the real program under a private X server, from a folder of its own, and drives it
# as a user would: Easy, "Vai!", "Start", five sentences, a name for each new record, the
# "Top Ten" window, "Esci".
source "$(dirname "$0")/common.sh" "$1" smoke
start_x_server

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
expect_exit_zero "on Esci"
echo "smoke: passed"
