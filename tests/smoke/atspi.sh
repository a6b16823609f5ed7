#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Reads the Test window through the accessibility bus as a screen reader does, on a private
# D-Bus session and a private X server: the box is named by "Scrivi il testo:", the
# statistics by their captions, and a wrong keystroke turns up in the box's description and
# as an event. The reading is kept in $VELOTIP_ATSPI_READING when that is set.
if [ -z "${VELOTIP_A11Y_SESSION:-}" ]; then
  exec bash "$(dirname "$0")/../common/a11y-session.sh" bash "$0" "$@"
fi
source "$(dirname "$0")/common.sh" "$1" atspi
reader=(/usr/bin/python3 "$(dirname "$0")/atspi_read.py")
start_x_server

open_easy_test
xdotool windowfocus --sync "$test"
sleep 0.3
xdotool key space # "Start"
sleep 0.3
"${reader[@]}" wait "Test Velocità" || fail "the Test window is not on the accessibility bus"

# Right, then wrong from the fourth character.
xdotool type --delay 30 "Il "
sleep 0.3
"${reader[@]}" keys "Test Velocità" "x" "$work/events" || fail "no event reading"
"${reader[@]}" dump "Test Velocità" >"$work/reading" || fail "no reading of the Test window"
{
  echo "# AT-SPI reading of the Test window after typing \"Il x\" (sentence: \"$sentence\")"
  cat "$work/reading"
  echo "# events on the wrong keystroke"
  cat "$work/events"
} >"$work/report"
cat "$work/report"
[ -n "${VELOTIP_ATSPI_READING:-}" ] && cp "$work/report" "$VELOTIP_ATSPI_READING"

expect_line() { grep -qF -- "$1" "$work/reading" || fail "reading lacks: $1"; }
expect_line "text 'Scrivi il testo:' description='Errore dal carattere 4' text='Il x'"
expect_line "focused [labelled by 'Scrivi il testo:']"
expect_line "label 'Caratteri scritti: 3'"
expect_line "label 'Frasi processate: 1 di 5'"
expect_line "progress bar 'Frase 1 di 5' value=0/5"
expect_line "label 'Record: 0 chr/min, nome: (none)'"
grep -qF "object:property-change:accessible-description source='Scrivi il testo:' now='Errore dal carattere 4'" "$work/events" ||
  fail "no description event on the wrong keystroke"

# Back to right: the description goes away.
xdotool key BackSpace
sleep 0.3
"${reader[@]}" dump "Test Velocità" >"$work/reading"
grep -qF "text 'Scrivi il testo:' text='Il '" "$work/reading" ||
  fail "description stayed after the text was right again: $(grep -F "text 'Scrivi" "$work/reading")"

click_on "$test" 133 298 # "Esci"
expect_exit_zero "on Esci"
echo "atspi: passed"
