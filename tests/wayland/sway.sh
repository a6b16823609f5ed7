#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# The program under sway (nested in a private X server), as it starts there by default: an X11
# client of sway's Xwayland, with text that a Wayland program put on the clipboard. Xwayland
# refuses this program the clipboard while that program holds it: the Test window opens, a
# whole test is done and the records are stored, and the program is still there at the end.
source "$(dirname "$0")/compositor.sh" "$1" sway
command -v sway >/dev/null 2>&1 || fail "sway is missing"
# sway refuses to run as root: sway and its clients run as an unprivileged user.
user_dir="$work/user"
mkdir -m 700 "$user_dir" "$user_dir/runtime"
chmod 755 "$work"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$user_dir"
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
export VELOTIP_REGISTRY="$user_dir/registry.sqlite3"
user_env=(env -i PATH="$PATH" HOME="$user_dir" XDG_RUNTIME_DIR="$user_dir/runtime"
  VELOTIP_REGISTRY="$VELOTIP_REGISTRY" LANG="${LANG:-C.UTF-8}")
as_user() { "${run_as[@]}" "${user_env[@]}" "$@"; }

# No bar; sway tells its children where it and its Xwayland listen.
cat >"$user_dir/config" <<'CONFIG'
xwayland enable
output * bg #336699 solid_color
exec sh -c 'echo "$DISPLAY $WAYLAND_DISPLAY" >"$HOME/display.tmp" && mv "$HOME/display.tmp" "$HOME/display"'
CONFIG
chmod 644 "$user_dir/config"
"${run_as[@]}" "${user_env[@]}" DISPLAY="$host" WLR_BACKENDS=x11 WLR_RENDERER=pixman \
  WLR_X11_OUTPUTS=1 sway --config "$user_dir/config" >"$work/sway.log" 2>&1 &
sway_pid=$!
on_exit "kill $sway_pid; wait $sway_pid"
for _ in $(seq 300); do [ -s "$user_dir/display" ] && break; sleep 0.1; done
[ -s "$user_dir/display" ] || fail "sway did not start: $(cat "$work/sway.log")"
read -r xwayland wayland <"$user_dir/display"
user_env+=(WAYLAND_DISPLAY="$wayland")
# sway's output window on the host, where keys are sent.
for _ in $(seq 100); do
  nested=$(on_host xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*[0-9]x[0-9].*/\1/p' |
    head -n 1)
  [ -n "$nested" ] && break
  sleep 0.1
done
[ -n "$nested" ] || fail "no window of sway"
on_host xdotool mousemove --sync 500 400 || true
on_host xdotool windowfocus --sync "$nested" || true
key() { on_host xdotool key --delay 60 "$@"; sleep 0.4; }
find_window() { # name pattern -> window id on Xwayland
  local id=""
  for _ in $(seq 200); do
    id=$(as_user DISPLAY="$xwayland" xdotool search --onlyvisible --name "$1" 2>/dev/null |
      head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  fail "window '$1' did not appear on Xwayland"
}
pasted() { as_user timeout 10 wl-paste -n 2>/dev/null || true; }

as_user wl-copy "testo incollato"
for _ in $(seq 50); do [ "$(pasted)" = "testo incollato" ] && break; sleep 0.1; done
[ "$(pasted)" = "testo incollato" ] || fail "wl-copy put nothing on the clipboard"

log="$work/velotip.log"
"${run_as[@]}" "${user_env[@]}" DISPLAY="$xwayland" "$work/velotip" >"$log" 2>&1 &
app_pid=$!
find_window '^Velotip v\. 0\.8$' >/dev/null
sleep 1
key Tab Up space shift+Tab space # Easy, then "Vai!"
find_window '^Test Velocit' >/dev/null
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "opening the Test window ended the program"
key Return # "Start"
type_level
find_window '^Nuovo record, migliorato' >/dev/null
on_host xdotool type --delay 25 "Ada"
key Return
find_window '^Nuovo record, [0-9.]* %!$' >/dev/null
on_host xdotool type --delay 25 "Bea"
key Return
find_window '^Top Ten$' >/dev/null
stored() { sqlite3 "$VELOTIP_REGISTRY" "SELECT hex(data) FROM vals WHERE lname = '$1'"; }
[ "$(stored vname)" = "41646100" ] || fail "speed record holder not stored: $(stored vname)"
key space # "Chiudi"
# The clipboard, once this program could take it, stays empty with the Test window open.
[ -z "$(pasted)" ] || fail "the clipboard kept '$(pasted)' through the test"
as_user wl-copy "di nuovo"
for _ in $(seq 100); do [ -z "$(pasted)" ] && break; sleep 0.1; done
[ -z "$(pasted)" ] || fail "the clipboard kept '$(pasted)' with the Test window open"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended: $(tail -n 5 "$log")"
refused=$(grep -c 'Cannot set X11 selection owner' "$log" || true)
echo "sway: the clipboard was refused $refused times"
[ "$refused" -le 20 ] || fail "the clipboard was asked for $refused times in vain"
echo "sway: passed"
