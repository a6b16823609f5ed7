#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# A blind user's tests, heard through the real screen reader: Orca runs on a private X server and
# D-Bus session (orca-session.sh), and its voice takes as long to speak as a synthesiser does,
# writing down the START and END of each utterance. The program is driven by the keyboard alone,
# typing as typists do, with no wait before the last key of a test:
#   - Pausa before Start, then a test at 30 ms a key (a flood of events), new records, both name
#     dialogs and the Records window;
#   - a test at 60 ms a key with a wrong key in the middle and more keys after it, BackSpace back
#     to the right text, the spell key;
#   - a test at 120 ms a key beside two CPU-bound processes, held by "Lista record";
#   - first, the About window's update check against a local server: newer, none, failure;
#   - last, in the program started again, the History window from "Storico...": its summary on
#     opening, then the list's rows with Tab and the arrow key, each row heard whole, once.
# What must be heard is checked to its END. The voice's record is kept in
# $VELOTIP_ORCA_TRANSCRIPT when set (the 60 ms test, from Start to the Records window, in
# $VELOTIP_ORCA_TRANSCRIPT.60ms), Orca's debug log in $VELOTIP_ORCA_LOG.
set -euo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
session="$here/orca-session.sh"
work=$(mktemp -d)
app_pid=
busy_pids=()
server_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  for p in "${busy_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  # Orca's own log says why something was not spoken.
  [ -n "${VELOTIP_ORCA_LOG:-}" ] && cp "$work/sr/orca.log" "$VELOTIP_ORCA_LOG" 2>/dev/null
  sh "$session" down "$work/sr" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
said() { sh "$session" said "$work/sr"; }
# The voice's record, with the names speech-dispatcher gives punctuation ("colon:") taken out
# again, so that the texts compare with the program's.
voice() {
  LC_ALL=C sed -E 's/ (colon|semicolon|left paren|right paren|percent|comma|dot|exclamation|question)([[:punct:]])/\2/g' \
    "$work/sr/spoken.log"
}
fail() {
  echo "orca: $*" >&2
  echo "--- what the voice said (START/END) ---" >&2
  voice | tail -n 80 >&2 || true
  echo "--- what Orca sent to speech, last lines ---" >&2
  said | tail -n 40 >&2 || true
  exit 1
}

mkdir -p "$work/sr"
status=0
sh "$session" up "$work/sr" || status=$?
[ "$status" -eq 0 ] || fail "the screen reader session failed ($status)"
# shellcheck disable=SC1091
. "$work/sr/env.sh"

# The program in a folder of its own, over a store of its own. The quick tests copy one sentence
# again and again, so that the keys need no waiting for the next sentence to be told; the 60 ms
# test draws from eight different ones, each recognised when told. None has an apostrophe or "#".
cp "$exe" "$work/velotip"
cp "$(dirname "$exe")"/velotip-http.so "$(dirname "$exe")"/velotip-history.so "$work/"
# So does the records writer, which keeps the store the program names (VELOTIP_REGISTRY).
cp "$(dirname "$exe")"/velotip-records "$work/"
export XDG_DATA_HOME="$work/data"
sentences=(
  "Il treno parte alle otto."
  "La nave arriva a Genova."
  "Piove sulla collina verde."
  "Il gatto dorme sul divano."
  "Domani andiamo al mare."
  "Il sole scalda la piazza."
  "Una mela rossa e dolce."
  "La luna sorge sul lago."
)
same="Il cane corre."
sentence_file() { for s in "$@"; do printf '%s\r\n' "$s"; done >"$work/txt_list.txt"; }
sentence_file "$same" "$same" "$same" "$same" "$same" "$same"
export VELOTIP_REGISTRY="$work/registry.sqlite3"

# The update address: a local server whose reply the About window's checks change.
mkdir -p "$work/www"
python3 - "$work/www" "$work/port" >"$work/server.log" 2>&1 <<'EOT' &
import functools, http.server, os, sys
folder, port_file = sys.argv[1], sys.argv[2]
server = http.server.HTTPServer(
    ('127.0.0.1', 0), functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder))
with open(port_file + '.new', 'w') as f:
    f.write(str(server.server_port))
os.rename(port_file + '.new', port_file)
server.serve_forever()
EOT
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || fail "the update server did not start: $(cat "$work/server.log")"
export VELOTIP_UPDATE_URL="http://127.0.0.1:$(cat "$work/port")/version"

# ---- Waiting on what is heard ---------------------------------------------------------------
# mark: the number of things Orca sent to speech so far; heard_since MARK PATTERN waits (up to
# 60 s: on a loaded machine Orca falls far behind the keys) until something sent after the mark matches the extended regular
# expression, and prints it.
mark() { said | wc -l; }
heard_since() {
  local from=$1 pattern=$2 line
  for _ in $(seq 600); do
    line=$(said | tail -n +"$((from + 1))" | grep -E -m 1 -- "$pattern" || true)
    [ -n "$line" ] && { echo "$line"; return 0; }
    sleep 0.1
  done
  fail "not said within 60 s: /$pattern/"
}
# vmark: the voice's lines so far; spoken_to_end VMARK PATTERN waits (up to 120 s) until an
# utterance begun after the mark that matches has been said to its END, and prints its text.
vmark() { voice | wc -l; }
spoken_to_end() {
  local from=$1 pattern=$2 line
  for _ in $(seq 1200); do
    line=$(voice | tail -n +"$((from + 1))" | LC_ALL=C grep -a -E -m 1 -- "^END [0-9:.]+ .*$pattern" || true)
    [ -n "$line" ] && { cut -d' ' -f3- <<<"$line"; return 0; }
    sleep 0.1
  done
  fail "not spoken to its end within 120 s: /$pattern/"
}
# The sentence Orca told as number N of 5, checked against the file.
told_sentence() {
  local from=$1 n=$2 line text s
  line=$(heard_since "$from" "Frase $n di 5: ")
  text=$(sed -E "s/^.*Frase $n di 5: (.*)'$/\1/" <<<"$line")
  for s in "${sentences[@]}"; do [ "$s" = "$text" ] && { echo "$text"; return 0; }; done
  fail "sentence $n told as '$text', which is not in the file"
}
wait_window() {
  local id=""
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  fail "window '$1' did not appear"
}
key() { xdotool key --delay 80 "$@"; }
# Orca's review of the whole window (keypad plus, twice within Orca's double-press time), one
# line of the window a line.
review_window() {
  local from
  settle
  from=$(mark)
  xdotool key --delay 120 KP_Add KP_Add
  heard_since "$from" "'None$" >/dev/null
  settle
  said | tail -n +"$((from + 1))" | grep "'None$" | sed "s/None$//" || true
}
# Types as a typist does, DELAY milliseconds a key, the last key included.
type_at() { xdotool type --delay "$1" -- "$2"; }
# Waits until Orca has caught up: its debug log has stayed the same for half a second.
settle() {
  local before after
  for _ in $(seq 60); do
    before=$(stat -c %s "$work/sr/orca.log")
    sleep 0.5
    after=$(stat -c %s "$work/sr/orca.log")
    [ "$before" = "$after" ] && return 0
  done
}
# The voice splits what it is given at each full stop, one utterance a sentence.
# records_spoken_to_end VMARK: every level's records, to the last one's END, begun after the mark.
records_spoken_to_end() {
  local from=$1
  for _ in $(seq 1200); do
    voice | tail -n +"$((from + 1))" | LC_ALL=C awk '
      /^END .* Hard\.$/ { hard = 1 }
      hard && /^END .*Record di velocit/ { speed = 1 }
      speed && /^END .*Record percentuale di errori/ { ok = 1 }
      END { exit !ok }' && return 0
    sleep 0.1
  done
  fail "the records were not spoken to their end within 120 s"
}
# The end of a test: from the voice mark before its last keys, the result and every level's
# records each said to its END, the records after the Records window's title.
result_and_records_heard() {
  local from=$1 title records
  wait_window '^Top Ten$' >/dev/null
  spoken_to_end "$from" "Percentuale di errori: [0-9]" >/dev/null
  records_spoken_to_end "$from"
  local heard
  heard=$(voice | tail -n +"$((from + 1))")
  title=$(LC_ALL=C grep -a -n -m 1 "^START .*Top Ten" <<<"$heard" | cut -d: -f1 || true)
  records=$(LC_ALL=C grep -a -n -m 1 "^START .*Easy\.$" <<<"$heard" | cut -d: -f1 || true)
  [ -n "$title" ] && [ -n "$records" ] && [ "$title" -le "$records" ] ||
    fail "the records were not told after the Records window's title ($title, $records)"
}

# ---- Main window: the level chosen by Tab and an arrow key --------------------------------
"$work/velotip" 2>"$work/velotip.err" &
app_pid=$!
wait_window '^Velotip v\. 0\.8$' >/dev/null
heard_since 0 "Velotip v\. 0\.8" >/dev/null
settle
m=$(mark)
key Tab # from "Vai!" onto the chosen level, Medium
heard_since "$m" "Medium" >/dev/null
settle
grep -q "Easy" <<<"$(said | tail -n +"$((m + 1))")" && fail "Tab onto Medium also told Easy"
m=$(mark)
key Up
heard_since "$m" "Easy" >/dev/null
settle

# ---- About window: the update check's three outcomes, each told ------------------------------
key Tab Tab Return # past "Lista record" onto "About..."
wait_window '^Informazioni su Velotip' >/dev/null
heard_since "$m" "Controlla push button" >/dev/null
settle
# The program finds the network by a default route, as here; without one "Controlla" is off.
if awk 'NR > 1 && $2 == "00000000" && $8 == "00000000" { found = 1 } END { exit !found }' /proc/net/route; then
  for outcome in "9.1|:disponibile la versione 9 ?\.1" "0.8|:Non ci sono aggiornamenti"; do
    printf '%s\r\n' "${outcome%%:*}" >"$work/www/version"
    v=$(vmark)
    key Return # "Controlla"
    spoken_to_end "$v" "${outcome#*:}" >/dev/null
    settle
  done
  # No server: the check fails, is told, and the error box follows.
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=
  v=$(vmark)
  key Return
  spoken_to_end "$v" "Aggiornamenti non cercati" >/dev/null
  wait_window '^Velotip$' >/dev/null
  settle
  key Return # the error box's OK
  settle
else
  echo "orca: this machine has no default route: Controlla is off, the update check untried"
fi
# A review reads no decorative frame and the authors' caption once.
review=$(review_window)
grep -q "frame" <<<"$review" && fail "the review of the About window reads its frames: $review"
[ "$(grep -o "Ideato e realizzato da" <<<"$review" | wc -l)" -eq 1 ] ||
  fail "the review does not read the authors' caption once: $review"
m=$(mark)
key Escape # "Chiudi"
heard_since "$m" "About\.\.\. push button" >/dev/null
settle
key shift+Tab shift+Tab shift+Tab Return # back over "Lista record" and the level to "Vai!"
wait_window '^Test Velocit' >/dev/null
heard_since "$m" "Test Velocit" >/dev/null
settle

# ---- Pausa before Start: the clock alone runs -------------------------------------------------
v=$(vmark)
key Tab space # past the box, still off, onto "Pausa"
spoken_to_end "$v" "Orologio avviato, ma il test non .* iniziato: premi Start" >/dev/null
settle
key shift+Tab # from the box, now on and focused, back to "Start"

# ---- 30 ms a key: new records, the name dialogs, the Records window ---------------------------
m=$(mark)
key Return # "Start"
heard_since "$m" "Frase 1 di 5: $same" >/dev/null
v=$(vmark)
type_at 30 "$same$same$same$same$same"
wait_window '^Nuovo record, migliorato di [0-9]* caratteri\.$' >/dev/null
settle
type_at 60 "Ada"
key Return
wait_window '^Nuovo record, 0\.00 %!$' >/dev/null
settle
type_at 60 "Bea"
key Return
result_and_records_heard "$v"
spoken_to_end "$v" "Record di velocit.*: [0-9]+ caratteri al minuto, nome: Ada" >/dev/null
review=$(review_window)
grep -q "frame" <<<"$review" && fail "the review of the Records window reads its frames: $review"
[ "$(grep -o "Ada" <<<"$review" | wc -l)" -eq 1 ] || fail "the review does not read the holder once: $review"
grep -q "chr/min" <<<"$review" || fail "the review lacks the speed record as shown: $review"
settle
key space # "Chiudi"
heard_since "$(mark)" "Ricomincia" >/dev/null
settle

# ---- 60 ms a key with a wrong key in the middle ------------------------------------------------
sentence_file "${sentences[@]}"
m=$(mark)
v=$(vmark)
transcript_from=$v
key Return # "Ricomincia"
first=$(told_sentence "$m" 1)
# The typist listens to each sentence to its end before copying it.
spoken_to_end "$v" "Frase 1 di 5" >/dev/null
# Seven right keys, a wrong one, and five more as a typist who has not noticed: the warning,
# cut short by the keys, is told again once they stop.
v=$(vmark)
type_at 60 "${first:0:7}#${first:8:5}"
spoken_to_end "$v" "Errore dal carattere 8" >/dev/null
v=$(vmark)
key --delay 60 BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
spoken_to_end "$v" "Testo corretto" >/dev/null
# The spell key: the sentence one character at a time, to its full stop.
v=$(vmark)
key F2
spoken_to_end "$v" "punto\.?'?$" >/dev/null
spelled=$(voice | tail -n +"$((v + 1))")
LC_ALL=C grep -a -q "^START .*Testo da copiare: ${first:0:1} maiuscola" <<<"$spelled" ||
  fail "F2 did not spell the sentence"
m=$(mark)
v=$(vmark)
type_at 60 "${first:7}"
current=$(told_sentence "$m" 2)
spoken_to_end "$v" "Frase 2 di 5" >/dev/null
for n in 3 4 5; do
  m=$(mark)
  v=$(vmark)
  type_at 60 "$current"
  current=$(told_sentence "$m" "$n")
  spoken_to_end "$v" "Frase $n di 5" >/dev/null
done
v=$(vmark)
type_at 60 "$current"
result_and_records_heard "$v"
voice | tail -n +"$((transcript_from + 1))" >"$work/heard-60ms"
settle
key space # "Chiudi"
heard_since "$(mark)" "Ricomincia" >/dev/null
settle

# ---- 120 ms a key on a busy machine, held by "Lista record" -----------------------------------
sentence_file "$same" "$same" "$same" "$same" "$same" "$same"
for _ in 1 2; do
  sh -c 'while :; do :; done' &
  busy_pids+=($!)
done
m=$(mark)
key Return # "Ricomincia"
heard_since "$m" "Frase 1 di 5: $same" >/dev/null
type_at 120 "$same"
heard_since "$m" "Frase 2 di 5: $same" >/dev/null
v=$(vmark)
key Tab Tab space # "Lista record"
wait_window '^Top Ten$' >/dev/null
spoken_to_end "$v" "Test in pausa\." >/dev/null
records_spoken_to_end "$v"
settle
v=$(vmark)
key space # "Chiudi"
spoken_to_end "$v" "Premi Riprendi per continuare" >/dev/null
settle
m=$(mark)
key shift+Tab space # "Riprendi"
heard_since "$m" "Test ripreso\. Frase 2 di 5" >/dev/null
v=$(vmark)
type_at 120 "$same$same$same$same"
result_and_records_heard "$v"
for p in "${busy_pids[@]}"; do kill "$p" 2>/dev/null || true; done
busy_pids=()
settle
key space # "Chiudi"
heard_since "$(mark)" "Ricomincia" >/dev/null
settle

key shift+Tab Return # "Esci"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end on Esci"
app_status=0
wait "$app_pid" || app_status=$?
app_pid=
[ "$app_status" -eq 0 ] || fail "exit status $app_status"

# ---- The History window, opened from the Main window of the program started again ----------
# What each row must be heard as: date, level, speed, errors, seconds and characters, newest
# first, from the history file the tests left.
history_rows() {
  local at level speed rate taken chars
  sqlite3 -separator '|' "$XDG_DATA_HOME/velotip/history.sqlite3" \
    "SELECT at_ms / 1000, level, speed, printf('%.2f', error_rate), CAST(round(taken_ms / 1000.0) AS INTEGER), chars FROM tests ORDER BY id DESC" |
    while IFS='|' read -r at level speed rate taken chars; do
      echo "$(date -d "@$at" '+%d/%m/%Y %H:%M'), $level, $speed caratteri al minuto, errori ${rate/./,} %, $taken secondi, $chars caratteri"
    done
}
mapfile -t rows < <(history_rows)
[ "${#rows[@]}" -eq 3 ] || fail "the history holds ${#rows[@]} tests, not 3"
m=$(mark)
"$work/velotip" 2>>"$work/velotip.err" &
app_pid=$!
wait_window '^Velotip v\. 0\.8$' >/dev/null
heard_since "$m" "Velotip v\. 0\.8" >/dev/null
settle
m=$(mark)
key shift+Tab # from "Vai!" back to "Storico...", last in the tab order
heard_since "$m" "Storico\.\.\. push button" >/dev/null
settle
v=$(vmark)
key space
wait_window '^Storico$' >/dev/null
spoken_to_end "$v" "Storico" >/dev/null
spoken_to_end "$v" "3 test.* velocit.* media delle ultime 3: [0-9]+ caratteri al minuto\.$" >/dev/null
settle
# Tab from the level onto the list, on its newest test; then down the rows.
# Each row is sent to speech as it is, once, and the voice, which names the slashes, the colon
# and the percent sign, says it to its END.
row_heard() { # said-mark voice-mark row
  local m=$1 v=$2 exact loose
  exact=$(sed 's/[][\.*^$()+?{}|]/\\&/g' <<<"$3")
  loose=$(sed 's/[][\.*^$()+?{}|]/\\&/g; s/[/:]/.*/g; s/ %/.*/' <<<"$3")
  heard_since "$m" "^'$exact\.?'$" >/dev/null
  spoken_to_end "$v" "$loose\.?$" >/dev/null
  settle
  [ "$(said | tail -n +"$((m + 1))" | grep -c -F -- "$3")" -eq 1 ] || fail "row told more than once: $3"
  return 0
}
m=$(mark)
v=$(vmark)
key Tab
row_heard "$m" "$v" "${rows[0]}"
for n in 1 2; do
  m=$(mark)
  v=$(vmark)
  key Down
  row_heard "$m" "$v" "${rows[$n]}"
done
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=
# What the voice said, kept.
if [ -n "${VELOTIP_ORCA_TRANSCRIPT:-}" ]; then
  voice >"$VELOTIP_ORCA_TRANSCRIPT"
  cp "$work/heard-60ms" "$VELOTIP_ORCA_TRANSCRIPT.60ms"
fi
echo "orca: passed"
