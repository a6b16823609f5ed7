#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Starts the installed program through its link and takes an Easy test made of the given
# sentence: five sentences typed as it reads them end the test with a new record, which only
# happens when the program reads the sentence list that holds that sentence.
#   sentences.sh <link to the program> <sentence>
smoke_dir=$(cd "$(dirname "$0")/../smoke" && pwd)
source "$smoke_dir/common.sh" "$(readlink -f "$1")" sentences # copies it, unused here
link=$1
sentence=$2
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
wait_window '^Nuovo record, migliorato di [0-9]* caratteri\.$' >/dev/null
echo "sentences: passed"
