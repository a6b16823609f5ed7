# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Shared by the Wayland scenarios: the smoke helpers, a private X server, and GNOME's compositor
# nested in it (with its own Xwayland). Input goes to the nested compositor's window on the
# private X server, as a user's would; it hands it on through its own seat. Source it with the
# program's path and the scenario's name. tools/deps.sh installs every tool they use: one that
# is missing is a broken set-up, and the scenario fails.
for tool in mutter dbus-run-session wl-copy wl-paste xwd Xwayland; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$2: $tool is missing" >&2; exit 1; }
done
source "$(dirname "${BASH_SOURCE[0]}")/../smoke/common.sh" "$1" "$2"
start_x_server
host=$DISPLAY
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=wayland-velotip

# Runs a command against the host X server (the one xdotool drives and xwd reads).
on_host() { DISPLAY=$host "$@"; }

start_mutter() {
  # The compositor tells its own children where its Xwayland listens.
  DISPLAY=$host dbus-run-session -- mutter --nested --wayland --wayland-display="$WAYLAND_DISPLAY" \
    -- sh -c 'echo "$XAUTHORITY" >"$1.auth" && echo "$DISPLAY" >"$1.tmp" && mv "$1.tmp" "$1" &&
      exec sleep 600' sh "$work/xwayland" \
    >"$work/mutter.log" 2>&1 &
  local mutter_pid=$!
  on_exit "kill $mutter_pid; wait $mutter_pid"
  for _ in $(seq 200); do [ -s "$work/xwayland" ] && break; sleep 0.1; done
  [ -s "$work/xwayland" ] || fail "mutter did not start: $(cat "$work/mutter.log")"
  xwayland=$(cat "$work/xwayland")
  export XAUTHORITY
  XAUTHORITY=$(cat "$work/xwayland.auth")
  # The nested compositor's window on the host, where clicks and keys are sent.
  for _ in $(seq 50); do
    # Named by _NET_WM_NAME alone, which xdotool's search does not read.
    nested=$(on_host xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "mutter".*/\1/p' | head -n 1)
    [ -n "$nested" ] && break
    sleep 0.1
  done
  [ -n "$nested" ] || fail "no window of the nested compositor"
  on_host xdotool windowfocus --sync "$nested" || true
}

# The whole host screen as a PNG picture (and some checks on it): see shot.py.
shot() { on_host xwd -root -silent | python3 "$(dirname "${BASH_SOURCE[0]}")/shot.py" "$@"; }

# Waits for the log to hold a line matching the pattern (extended regex).
wait_log() { # file pattern what
  for _ in $(seq 150); do grep -Eq "$2" "$1" && return 0; sleep 0.1; done
  fail "$3: not in $(basename "$1")"
}
# The Wayland object of the toplevel titled with the pattern, from the client's protocol log.
toplevel_titled() { # log title-pattern
  grep -E "xdg_toplevel@[0-9]+\.set_title\(\"$2\"\)" "$1" | tail -n 1 |
    sed -E 's/.*(xdg_toplevel@[0-9]+)\.set_title.*/\1/'
}
# The toplevel the last one titled with the pattern was made the child of, as the log shows it
# at its end (empty for none).
parent_of() { # log title-pattern
  awk -v title="set_title\\(\"$2\"\\)" '
    match($0, /new id xdg_toplevel@[0-9]+/) {
      id = substr($0, RSTART + 7, RLENGTH - 7); parent[id] = ""; if (id == found) found = "" }
    match($0, /xdg_toplevel@[0-9]+\.set_parent\(/) {
      id = substr($0, RSTART, RLENGTH - 12)
      p = substr($0, RSTART + RLENGTH); sub(/\).*/, "", p); parent[id] = (p == "nil" ? "" : p) }
    $0 ~ title && match($0, /xdg_toplevel@[0-9]+\.set_title/) {
      found = substr($0, RSTART, RLENGTH - 10) }
    END { if (found != "") print parent[found] }' "$1"
}
# Takes the focus from the program: a second copy of it, a Wayland client, holds it until
# killed.
steal_focus() {
  env -u DISPLAY QT_QPA_PLATFORM=wayland VELOTIP_REGISTRY="$work/other.sqlite3" "$work/velotip" \
    >/dev/null 2>&1 &
  thief_pid=$!
  on_exit "kill $thief_pid 2>/dev/null"
}
# The sparkle plays for 1.6 s from 300 ms after the About window opens, later on a busy machine:
# screens are taken through four seconds, then one once it is over. One of them must show it,
# drawn on the window's own pixels.
check_spark() { # name of the saved picture
  local taken=0 start=$SECONDS i
  while [ $((SECONDS - start)) -lt 4 ] && [ "$taken" -lt 16 ]; do
    taken=$((taken + 1))
    shot save "$work/spark$taken.png" "$work/during$taken.raw"
    sleep 0.1
  done
  sleep 2.5
  shot save "$work/after.png" "$work/after.raw"
  for i in $(seq "$taken"); do
    if python3 "$(dirname "${BASH_SOURCE[0]}")/shot.py" spark "$work/during$i.raw" \
      "$work/after.raw" >/dev/null 2>&1; then
      [ -z "${VELOTIP_SHOTS:-}" ] || cp "$work/spark$i.png" "$VELOTIP_SHOTS/$1-spark.png"
      return 0
    fi
  done
  fail "no sparkle in $taken screens"
}

# The five sentences of an Easy test, typed as a typist would, with no wait before the last key.
type_level() {
  for _ in 1 2 3 4 5; do
    on_host xdotool type --delay 25 "$sentence"
    sleep 0.3
  done
}
