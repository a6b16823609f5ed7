#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Starts the real program under a private X server, from a folder of its own, and drives it
# as a user would: Easy, "Vai!", "Start", five sentences (with Ctrl+Z after the first, and a
# look at the records in between), a name for each new record, the "Top Ten" window, "Esci".
source "$(dirname "$0")/common.sh" "$1" smoke
start_x_server

open_easy_test
xdotool windowfocus --sync "$test"
sleep 0.3
no_message_box "opening the test"
xdotool key Escape # belongs to no button here
sleep 0.3
xdotool search --onlyvisible --name '^Test Velocit' >/dev/null 2>&1 ||
  fail "Escape closed the Test window"
xdotool key Return # "Start", the focused button
sleep 0.3
xdotool type --delay 15 "$sentence"
sleep 0.2
# The program emptied the box: nothing to undo. Every sentence is the same, so an undone
# emptying would complete one sentence after the other.
xdotool key ctrl+z ctrl+z ctrl+z ctrl+z
sleep 0.5
xdotool search --onlyvisible --name '^Nuovo record' >/dev/null 2>&1 &&
  fail "Ctrl+Z brought back a completed sentence"
# Enter on "Lista record" holds the test; Enter on "Riprendi" takes it up again.
xdotool key Tab Tab Return # from the box past "Pausa"
records=$(wait_window '^Top Ten$')
xdotool windowfocus --sync "$records"
sleep 0.3
xdotool key space # "Chiudi"
wait_gone '^Top Ten$'
xdotool windowfocus --sync "$test"
sleep 0.3
xdotool key shift+Tab Return # "Riprendi"
sleep 0.3
for _ in 2 3 4 5; do
  xdotool type --delay 15 "$sentence"
  sleep 0.2
done
# Both records of a first test are new: each asks for its holder's name.
speed=$(wait_window '^Nuovo record, migliorato di [0-9]* caratteri\.$')
xdotool windowfocus --sync "$speed"
sleep 0.3
xdotool type --delay 15 "Ada"
xdotool key Return
rate=$(wait_window '^Nuovo record, 0\.00 %!$') # no error, in every locale
xdotool windowfocus --sync "$rate"
sleep 0.3
xdotool type --delay 15 "Bea"
xdotool key Return
records=$(wait_window '^Top Ten$')
no_message_box "end of the test"
stored() { sqlite3 "$VELOTIP_REGISTRY" "SELECT hex(data) FROM vals WHERE lname = '$1'"; }
[ "$(stored vname)" = "41646100" ] || fail "speed record holder not stored: $(stored vname)"
[ "$(stored ename)" = "42656100" ] || fail "error record holder not stored: $(stored ename)"
[ "$(stored rateerror)" = "0000000000000000" ] || fail "errors were counted: $(stored rateerror)"
xdotool windowfocus --sync "$records"
sleep 0.3
xdotool key space # "Chiudi"
sleep 0.5
xdotool search --onlyvisible --name '^Top Ten$' >/dev/null 2>&1 && fail "Top Ten did not close"

# The ended test put the focus on "Ricomincia", past the disabled box and "Pausa": Enter on
# "Cancella Record" asks, and No keeps the records.
xdotool windowfocus --sync "$test"
sleep 0.3
xdotool key Tab Tab Tab Return
question=$(wait_window '^Cancella Record$')
xdotool windowfocus --sync "$question"
sleep 0.3
xdotool key Escape # No
wait_gone '^Cancella Record$'
no_message_box "after keeping the records"
[ "$(stored vname)" = "41646100" ] || fail "the records went away on No"

click_on "$test" 133 298 # "Esci", second in the bottom row
expect_exit_zero "on Esci"
echo "smoke: passed"
