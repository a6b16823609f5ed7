#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# A blind user's test, heard through the real screen reader: Orca runs on a private X server and
# D-Bus session (orca-session.sh) and everything it sends to speech is written down. The program
# is driven by the keyboard alone: the level, "Vai!", Start, a wrong key and BackSpace, five
# sentences, Pausa and Riprendi, both name dialogs, the Records window and "Esci". What Orca
# said is checked at each step; the whole of it is kept in $VELOTIP_ORCA_TRANSCRIPT when set,
# Orca's debug log in $VELOTIP_ORCA_LOG.
set -euo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
session="$here/orca-session.sh"
work=$(mktemp -d)
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  # Orca's own log says why something was not spoken.
  [ -n "${VELOTIP_ORCA_LOG:-}" ] && cp "$work/sr/orca.log" "$VELOTIP_ORCA_LOG" 2>/dev/null
  sh "$session" down "$work/sr" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
said() { sh "$session" said "$work/sr"; }
fail() {
  echo "orca: $*" >&2
  echo "--- what Orca said ---" >&2
  said >&2 || true
  exit 1
}

mkdir -p "$work/sr"
status=0
sh "$session" up "$work/sr" || status=$?
if [ "$status" -eq 77 ]; then
  echo "orca: SKIPPED, the screen reader could not start (see above)"
  exit 77
fi
[ "$status" -eq 0 ] || fail "the screen reader session failed ($status)"
# shellcheck disable=SC1091
. "$work/sr/env.sh"

# The program in a folder of its own, over a store of its own and eight known sentences, each
# different, so that every sentence told can be recognised. None has an apostrophe or a "#".
cp "$exe" "$work/velotip"
cp "$(dirname "$exe")"/velotip-http.so "$(dirname "$exe")"/velotip-history.so "$work/"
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
for s in "${sentences[@]}"; do printf '%s\r\n' "$s"; done >"$work/txt_list.txt"
export VELOTIP_REGISTRY="$work/registry.sqlite3"

# mark: the number of things said so far; heard_since MARK PATTERN waits (up to 20 s, for a
# loaded machine) until something said after the mark matches the extended regular expression,
# and prints it.
mark() { said | wc -l; }
heard_since() {
  local from=$1 pattern=$2 line
  for _ in $(seq 200); do
    line=$(said | tail -n +"$((from + 1))" | grep -E -m 1 -- "$pattern" || true)
    [ -n "$line" ] && { echo "$line"; return 0; }
    sleep 0.1
  done
  fail "not said within 20 s: /$pattern/"
}
# The sentence Orca told as number N of 5, checked against the file.
told_sentence() {
  local from=$1 n=$2 line text
  line=$(heard_since "$from" "Frase $n di 5: ")
  text=$(sed -E "s/^.*Frase $n di 5: (.*)'$/\1/" <<<"$line")
  local s
  for s in "${sentences[@]}"; do [ "$s" = "$text" ] && { echo "$text"; return 0; }; done
  fail "sentence $n told as '$text', which is not in the file"
}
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
wait_window() {
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  fail "window '$1' did not appear"
}
key() { xdotool key --delay 60 "$@"; }
# Waits until Orca has caught up: its debug log, which grows with every event it takes from
# its queue, has stayed the same for half a second. What it says is no sign: key echo is
# spoken as the keys come, while the events of the typed text may still wait in the queue.
settle() {
  local before after
  for _ in $(seq 60); do
    before=$(stat -c %s "$work/sr/orca.log")
    sleep 0.5
    after=$(stat -c %s "$work/sr/orca.log")
    [ "$before" = "$after" ] && return 0
  done
}
# Types text as a quick typist does; the last key only once Orca has caught up with the others.
# A screen reader that falls more than about fifty events behind drops announcements (a flood),
# which a loaded test machine must not turn into a failure that a user would not meet.
type_text() {
  xdotool type --delay 60 -- "${1%?}"
  settle
  xdotool type -- "${1: -1}"
}

# ---- Main window: the level chosen by Tab and an arrow key --------------------------------
"$work/velotip" 2>"$work/velotip.err" &
app_pid=$!
main=$(wait_window '^Velotip v\. 0\.8$')
heard_since 0 "Velotip v\. 0\.8" >/dev/null
sleep 1
m=$(mark)
key Tab # from "Vai!" onto the chosen level, Medium
heard_since "$m" "Medium" >/dev/null
sleep 0.5
said | tail -n +"$((m + 1))" | grep -q "Easy" && fail "Tab onto Medium also told Easy"
m=$(mark)
key Up
heard_since "$m" "Easy" >/dev/null
sleep 0.5
key shift+Tab Return # "Vai!"
test=$(wait_window '^Test Velocit')
heard_since "$m" "Test Velocit" >/dev/null
sleep 1

# ---- Start: the first sentence ------------------------------------------------------------
m=$(mark)
key Return # "Start", the focused button
first=$(told_sentence "$m" 1)
sleep 0.5
# Right for seven characters, then a wrong key: told once, with its place.
m=$(mark)
type_text "${first:0:7}#"
heard_since "$m" "Errore dal carattere 8" >/dev/null
m=$(mark)
type_text "#"
sleep 1
said | tail -n +"$((m + 1))" | grep -q "Errore" && fail "a second wrong key told the error again"
key BackSpace BackSpace
sleep 0.5
m=$(mark)
type_text "${first:7}"
second=$(told_sentence "$m" 2)

# ---- Pausa and Riprendi ----------------------------------------------------------------------
sleep 0.5
m=$(mark)
key Tab space # "Pausa"
heard_since "$m" "Test in pausa" >/dev/null
sleep 0.5
m=$(mark)
key space # the same button, now "Riprendi"
heard_since "$m" "Test ripreso\. Frase 2 di 5: " >/dev/null
[ "$(told_sentence "$m" 2)" = "$second" ] || fail "Riprendi told another sentence"
sleep 0.5

# ---- The other sentences, and the result before the first name dialog ------------------------
current=$second
for n in 3 4 5; do
  m=$(mark)
  type_text "$current"
  current=$(told_sentence "$m" "$n")
  sleep 0.3
done
m=$(mark)
type_text "$current"
speed_dialog=$(wait_window '^Nuovo record, migliorato di [0-9]* caratteri\.$')
result=$(heard_since "$m" "Test finito\. Tempo impiegato: [0-9]+ secondi\. Velocità finale: [0-9]+ caratteri al minuto\. Percentuale di errori: [0-9.]+ %")
heard_since "$m" "Nuovo record, migliorato di" >/dev/null
order=$(said | tail -n +"$((m + 1))" | grep -n -E "Test finito|Nuovo record, migliorato" | cut -d: -f1 | tr '\n' ' ')
set -- $order
[ "$#" -ge 2 ] && [ "$1" -lt "$2" ] || fail "the result was not told before the dialog ($order)"
speed=$(sed -E 's/.*Velocità finale: ([0-9]+) caratteri.*/\1/' <<<"$result")
rate=$(sed -E 's/.*Percentuale di errori: ([0-9.]+) %.*/\1/' <<<"$result")
sleep 0.5
type_text "Ada"
key Return
wait_window '^Nuovo record, [0-9.]* %!$' >/dev/null
sleep 0.5
type_text "Bea"
m=$(mark)
key Return

# ---- The Records window: every level with its values and holders -----------------------------
wait_window '^Top Ten$' >/dev/null
heard_since "$m" "Easy\. Record di velocità: $speed chr/min, nome: Ada\. Record percentuale di errori: $rate %, nome: Bea\. Medium\. Record di velocità: none, nome: none\." >/dev/null
heard_since "$m" "Hard\. Record di velocità: none, nome: none\. Record percentuale di errori: none, nome: none\." >/dev/null
settle
review=$(review_window)
echo "$review" | grep -q "frame" && fail "the review of the Records window reads its frames: $review"
[ "$(grep -o "Ada" <<<"$review" | wc -l)" -eq 1 ] || fail "the review does not read the holder once: $review"
grep -qF "$speed chr/min" <<<"$review" || fail "the review lacks the speed record: $review"
m=$(mark)
key space # "Chiudi"
# Back in the Test window, on the next action.
heard_since "$m" "Ricomincia" >/dev/null
settle
# Each caption once, and the place as words.
review=$(review_window)
[ "$(grep -o "Velocità finale:" <<<"$review" | wc -l)" -eq 1 ] ||
  fail "the review does not read the final speed's caption once: $review"
grep -qF "Frasi processate:  5 di 5" <<<"$review" || fail "the review lacks the place as words: $review"
grep -qF " / " <<<"$review" && fail "the review reads the place with a slash: $review"

# What Orca said also reached the voice: speech-dispatcher wrote the result down (in its own
# pieces, split at each full stop, punctuation said as words).
grep -qF "Test finito." "$work/sr/spoken.log" && grep -qF "caratteri al minuto." "$work/sr/spoken.log" ||
  fail "the result never reached the voice: $(cat "$work/sr/spoken.log")"
said >"$work/transcript"
[ -n "${VELOTIP_ORCA_TRANSCRIPT:-}" ] && cp "$work/transcript" "$VELOTIP_ORCA_TRANSCRIPT"
key shift+Tab Return # "Esci"
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end on Esci"
app_status=0
wait "$app_pid" || app_status=$?
app_pid=
[ "$app_status" -eq 0 ] || fail "exit status $app_status"
echo "orca: passed"
