#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Measures how long the real program stays frozen on a records store that another program
# keeps locked for 40 seconds, and checks that nothing stored before is lost. Prints the time
# from the user's last action to the box that reports the busy store; that time is the window
# thread's wait. Not part of the test command: it runs for about a minute and a half.
#   bench/busy_store.sh build/bin/velotip
source "$(dirname "$0")/../tests/smoke/common.sh" "$1" busy_store
start_x_server
store=$VELOTIP_REGISTRY
lock_seconds=40

# The Easy records that must survive: 312 chr/min by Anna, 2.5 % by Bruno.
sqlite3 "$store" <<'SQL'
CREATE TABLE keys (id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER REFERENCES keys(id),
  name TEXT NOT NULL, lname TEXT NOT NULL, UNIQUE (parent, lname));
CREATE TABLE vals (key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL, lname TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,
  PRIMARY KEY (key, lname)) WITHOUT ROWID;
INSERT INTO keys VALUES (1, NULL, '', ''), (2, 1, 'Software', 'software'),
  (3, 2, 'Brellinwork', 'brellinwork'), (4, 3, 'Velotip', 'velotip'), (5, 4, 'Easy', 'easy');
INSERT INTO vals VALUES (5, 'Record', 'record', 4, x'38010000'),
  (5, 'RateError', 'rateerror', 3, x'0000000000000440'),
  (5, 'Vname', 'vname', 1, x'416e6e6100'), (5, 'Ename', 'ename', 1, x'4272756e6f00');
PRAGMA user_version = 1;
SQL
easy() { sqlite3 "$store" "SELECT group_concat(hex(data), ' ') FROM (SELECT data FROM vals WHERE key = 5 ORDER BY lname)"; }
before=$(easy)

now_ms() { date +%s%3N; }
longest=0
note() { # what, start ms
  local took=$(($(now_ms) - $2))
  echo "$1: $took ms"
  [ "$took" -gt "$longest" ] && longest=$took
  return 0
}
hold() { # BEGIN IMMEDIATE (writers wait) or BEGIN EXCLUSIVE (readers wait too), for 40 s
  { echo "$1;"; sleep "$lock_seconds"; echo "COMMIT;"; } | sqlite3 "$store" &
  holder=$!
  on_exit "kill $holder 2>/dev/null"
  sleep 0.5
}
dismiss_box() {
  local box
  box=$(wait_window '^Velotip$')
  xdotool windowfocus --sync "$box"
  sleep 0.2
  xdotool key Return
  wait_gone '^Velotip$'
}
type_test() {
  for _ in 1 2 3 4 5; do
    xdotool type --delay 15 "$sentence"
    sleep 0.2
  done
}
answer() { # title pattern, name
  local box
  box=$(wait_window "$1")
  xdotool windowfocus --sync "$box"
  sleep 0.2
  xdotool type --delay 15 "$2"
}

start_on_easy

# Readers kept out: the preparation waits, then reports.
hold "BEGIN EXCLUSIVE"
start=$(now_ms)
click_on "$main" 416 72 # "Vai!"
wait_window '^Velotip$' >/dev/null
note "opening the Test window, store locked against reading" "$start"
dismiss_box
test=$(wait_window '^Test Velocit')
wait "$holder" 2>/dev/null || true

# Writers kept out: the records are read, the new ones wait to be stored, then reported.
hold "BEGIN IMMEDIATE"
xdotool windowfocus --sync "$test"
sleep 0.3
xdotool key Return # "Start", on the records the preparation could not read
sleep 0.3
xdotool key shift+Tab Return # "Ricomincia" prepares again
sleep 0.5
no_message_box "reading a store locked only for writing"
type_test
answer '^Nuovo record, migliorato di' "Ada"
xdotool key Return
answer '^Nuovo record, [0-9.]* %!$' "Bea"
start=$(now_ms)
xdotool key Return
wait_window '^Velotip$' >/dev/null
note "storing the new records, store locked against writing" "$start"
dismiss_box
[ "$(easy)" = "$before" ] || fail "the stored records changed: $(easy)"
wait "$holder" 2>/dev/null || true

# Free again: the next test stores its records.
xdotool windowfocus --sync "$test"
sleep 0.3
xdotool key shift+Tab Return # from "Pausa", past the disabled box, to "Ricomincia"
sleep 0.5
type_test
answer '^Nuovo record, migliorato di' "Ada"
xdotool key Return
answer '^Nuovo record, [0-9.]* %!$' "Bea"
xdotool key Return
wait_window '^Top Ten$' >/dev/null
no_message_box "storing on a free store"
after=$(easy)
echo "Easy afterwards: $after"
# By value name: Ename, RateError, Record, Vname.
case "$after" in 42656100*41646100) ;; *) fail "the new records were not stored" ;; esac
echo "longest frozen time: $longest ms (stated wait: 3000 ms)"
