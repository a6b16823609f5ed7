#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Starts the real program under a private X server and drives the About window with the
# keyboard: open and close it, check for updates against a local server (the download address
# must reach the desktop's opener), then close the Main window, which shows the About window
# once more before the program ends.
source "$(dirname "$0")/common.sh" "$1" smoke_about

# The update server: a static file on 127.0.0.1, on whatever port is free.
mkdir -p "$work/web/aggiornamenti"
: >"$work/web.log" # there before the first look, however late the server starts
python3 -u -m http.server --bind 127.0.0.1 --directory "$work/web" 0 >"$work/web.log" 2>&1 &
on_exit "kill $!"
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^Serving HTTP on .* port \([0-9]*\).*/\1/p' "$work/web.log" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the update server did not start: $(cat "$work/web.log")"
download="http://127.0.0.1:$port/download"
printf '0.9|%s' "$download" >"$work/web/aggiornamenti/velotip.txt"
export VELOTIP_UPDATE_URL="http:\\\\127.0.0.1:$port\\aggiornamenti\\velotip.txt"

# The desktop's opener, first in PATH: notes each call, one line of bracketed arguments.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
for arg in "\$@"; do printf '[%s]' "\$arg"; done >>"$work/opened"
echo >>"$work/opened"
EOF
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

start_x_server

# The program polls the same thing: a default route out of the machine.
has_default_route() {
  if command -v ip >/dev/null 2>&1; then
    [ -n "$(ip route show default 2>/dev/null)$(ip -6 route show default 2>/dev/null)" ]
  else
    awk 'NR > 1 && $1 != "lo" && $2 == "00000000" && $8 == "00000000" { found = 1 }
         END { exit !found }' /proc/net/route 2>/dev/null
  fi
}
about_title='^Informazioni su Velotip 0\.8$'
open_about() { # once "About..." or "Esci" was pressed
  local id
  id=$(wait_window "$about_title")
  xdotool windowfocus --sync "$id"
  sleep 0.3
  no_message_box "$1"
}
close_about() {
  xdotool key Escape
  wait_gone "$about_title"
  no_message_box "$1"
}

"$work/velotip" &
app_pid=$!

main=$(wait_window '^Velotip v\. 0\.8$')
xdotool windowfocus --sync "$main"
sleep 0.3
xdotool key Tab Tab Tab space # from "Vai!" past the level group and "Lista record"
open_about "first opening"
close_about "first closing"
xdotool search --onlyvisible --name '^Velotip v\. 0\.8$' >/dev/null 2>&1 ||
  fail "the Main window went away with the About window"

xdotool windowfocus --sync "$main"
sleep 0.2
xdotool key space # "About..." still has the focus
open_about "second opening"
if has_default_route; then
  xdotool key Return # "Controlla", the default button with the focus
  for _ in $(seq 50); do [ -s "$work/opened" ] && break; sleep 0.1; done
  sleep 0.3 # a second call, or an error box, would show here
  no_message_box "update check"
  [ -s "$work/opened" ] || fail "the download address was not opened"
  opened=$(cat "$work/opened")
  [ "$opened" = "[$download]" ] || fail "xdg-open was given '$opened', not '[$download]'"
  # A reply that cannot be read breaks the check off and leaves "Controlla" disabled.
  printf 'nessuna versione' >"$work/web/aggiornamenti/velotip.txt"
  xdotool key Return
  error=$(wait_window '^Velotip$')
  xdotool windowfocus --sync "$error"
  sleep 0.2
  xdotool key Return # the error box's OK
  wait_gone '^Velotip$'
else
  echo "smoke_about: no default route on this machine, so \"Controlla\" stays disabled;" \
    "skipping the update check" >&2
fi
# "Controlla" is disabled now (or was from the start without a route): Enter does nothing,
# and above all does not close the window through another button.
about=$(wait_window "$about_title")
xdotool windowfocus --sync "$about"
sleep 0.2
xdotool key Return
sleep 0.5
xdotool search --onlyvisible --name "$about_title" >/dev/null 2>&1 ||
  fail "Enter closed the About window while \"Controlla\" was disabled"
no_message_box "Enter with \"Controlla\" disabled"
close_about "closing after the check"

xdotool windowfocus --sync "$main"
sleep 0.2
xdotool key Tab space # from "About..." to "Esci"
open_about "closing the Main window"
close_about "last closing"
expect_exit_zero "with the About window"
echo "smoke_about: passed"
