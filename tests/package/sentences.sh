#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Starts the installed program through its link and takes an Easy test made of the given
# sentence: five sentences typed as it reads them end the test with a new record, which only
# happens when the program reads the sentence list that holds that sentence. Given a holder,
# the test runs on the machine-wide records store instead of a private one, gives that name to
# each new record and waits for the records window that follows the storing.
#   sentences.sh <link to the program> <sentence> [holder]
smoke_dir=$(cd "$(dirname "$0")/../smoke" && pwd)
source "$smoke_dir/common.sh" "$(readlink -f "$1")" sentences # copies it, unused here
link=$1
sentence=$2
holder=${3:-}
[ -z "$holder" ] || unset VELOTIP_REGISTRY
start_x_server

open_easy_test "$link"
xdotool windowfocus --sync "$test"
sleep 0.3
no_message_box "opening the test"
xdotool key Return # "Start", the focused button
sleep 0.3
for _ in 1 2 3 4 5; do
  xdotool type --delay 15 "$sentence"
  sleep 0.2
done
dialog=$(wait_window '^Nuovo record, migliorato di [0-9]* caratteri\.$')
if [ -z "$holder" ]; then
  echo "sentences: passed"
  exit 0
fi
# The speed's name, then the error rate's when that is a record too, then the records window.
answered=" "
for _ in $(seq 100); do
  if [ -n "$dialog" ] && [[ "$answered" != *" $dialog "* ]]; then
    xdotool windowfocus --sync "$dialog"
    sleep 0.2
    xdotool type --delay 15 "$holder"
    xdotool key Return
    answered+="$dialog "
    sleep 0.3
  fi
  xdotool search --onlyvisible --name '^Top Ten$' >/dev/null 2>&1 && break
  no_message_box "storing the record of $holder"
  dialog=$(xdotool search --onlyvisible --name '^Nuovo record, .* %!$' 2>/dev/null | head -n 1 ||
    true)
  sleep 0.1
done
xdotool search --onlyvisible --name '^Top Ten$' >/dev/null 2>&1 ||
  fail "no records window after the name dialogs"
echo "sentences: passed (stored as $holder, name dialogs:$answered)"
