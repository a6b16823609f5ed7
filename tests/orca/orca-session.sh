#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# A screen reader as a blind user runs it: Orca on a private X server and a private D-Bus
# session, with openbox as window manager and a speech-dispatcher whose only voice takes its
# time: each utterance lasts VELOTIP_VOICE_MS milliseconds a character (default 20, a quick
# listener's rate), and the voice writes "START time text" as it begins and "END time text"
# once it has said all of it. An utterance that speech-dispatcher stops (the screen reader cut it
# short) has no END.
#   orca-session.sh up DIR       start everything; writes DIR/env.sh to source before the program
#   orca-session.sh heard DIR    what the voice said so far: START and END of each utterance
#   orca-session.sh down DIR     end, by process id, what "up" started
# Any part missing or failing to start, Orca included, makes "up" fail.
set -eu
cmd=$1
R=$2
pids() { cat "$R"/*.pid 2>/dev/null || true; }
case $cmd in
up)
  # tools/deps.sh installs every part: one that is missing is a broken set-up, not a reason to skip.
  for tool in orca speech-dispatcher Xvfb openbox dbus-launch xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed" >&2; exit 1; }
  done
  mkdir -p "$R/home" "$R/run" "$R/speechd/modules"
  chmod 700 "$R/run"
  R=$(cd "$R" && pwd)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$R/display" >"$R/xvfb.log" 2>&1 &
  echo $! >"$R/xvfb.pid"
  for _ in $(seq 100); do [ -s "$R/display" ] && break; sleep 0.1; done
  [ -s "$R/display" ] || { echo "FAIL: no X server" >&2; cat "$R/xvfb.log" >&2; exit 1; }
  cat >"$R/env.sh" <<EOT
export HOME=$R/home XDG_RUNTIME_DIR=$R/run DISPLAY=:$(cat "$R/display") QT_QPA_PLATFORM=xcb
export LANG=C.UTF-8 LC_ALL=C.UTF-8
EOT
  . "$R/env.sh"
  # A session bus of this run only; the accessibility bus starts on demand. Toolkits turn their
  # accessibility on when the bus says that a screen reader listens.
  dbus-launch --sh-syntax >"$R/bus.sh"
  . "$R/bus.sh"
  echo "$DBUS_SESSION_BUS_PID" >"$R/dbus.pid"
  cat "$R/bus.sh" >>"$R/env.sh"
  for property in IsEnabled ScreenReaderEnabled; do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
      org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:$property \
      variant:boolean:true >/dev/null
  done
  openbox >"$R/openbox.log" 2>&1 &
  echo $! >"$R/openbox.pid"
  # The voice: speech-dispatcher's generic module running a script that writes the text down
  # and takes as long to say it as a synthesiser would. speech-dispatcher stops an utterance by
  # killing the module's child; the voice then ends with it, before its END.
  cat >"$R/say.sh" <<EOT
#!/bin/sh
now() { date +%H:%M:%S.%3N; }
printf 'START %s %s\n' "\$(now)" "\$1" >>"$R/spoken.log"
sleep "\$(awk -v n="\${#1}" -v ms="${VELOTIP_VOICE_MS:-20}" 'BEGIN { printf "%.3f", n * ms / 1000 }')"
# Stopped meanwhile: the process that ran this voice is gone.
kill -0 "\$PPID" 2>/dev/null || exit 0
printf 'END %s %s\n' "\$(now)" "\$1" >>"$R/spoken.log"
EOT
  chmod +x "$R/say.sh"
  : >"$R/spoken.log"
  cp -r /etc/speech-dispatcher/. "$R/speechd/"
  cat >"$R/speechd/modules/logger.conf" <<EOT
GenericExecuteSynth "$R/say.sh \'\$DATA\'"
GenericCmdDependency "sh"
AddVoice "it" "female1" "it"
DefaultVoice "it"
GenericLanguage "it" "it" "utf-8"
EOT
  # Without an audio method the generic module gives up on a sound device and the daemon ends.
  printf '\nAddModule "logger" "sd_generic" "logger.conf"\nDefaultModule logger\nAudioOutputMethod "libao"\n' \
    >>"$R/speechd/speechd.conf"
  speech-dispatcher -s -t 0 -C "$R/speechd" -L "$R" -l 3 >"$R/speechd.out" 2>&1 &
  echo $! >"$R/speechd.pid"
  for _ in $(seq 50); do [ -S "$R/run/speech-dispatcher/speechd.sock" ] && break; sleep 0.1; done
  # Orca's debug file holds its "SPEECH OUTPUT" lines; opened line-buffered so that they are
  # there as soon as spoken.
  cat >"$R/reader.py" <<EOT
import builtins, sys
_open = builtins.open
def _line_buffered(f, mode='r', *a, **k):
    if f == '$R/orca.log' and 'w' in mode:
        return _open(f, mode, buffering=1)
    return _open(f, mode, *a, **k)
builtins.open = _line_buffered
sys.argv = ['orca', '--debug-file=$R/orca.log']
# Orca refuses to start beside any other Orca of the same user, even one on another display
# and bus: this one has its own, so it looks for no other.
path = '$(command -v orca)'
with _open(path) as f:
    source = f.read().replace('def otherOrcas():', 'def otherOrcas():\n    return []\n\ndef _otherOrcas():', 1)
exec(compile(source, path, 'exec'), {'__name__': '__main__', '__file__': path})
EOT
  # The system Python, where Orca and its bindings are installed.
  /usr/bin/python3 "$R/reader.py" >"$R/orca.out" 2>&1 &
  echo $! >"$R/orca.pid"
  for _ in $(seq 600); do grep -q "SPEECH OUTPUT" "$R/orca.log" 2>/dev/null && break; sleep 0.1; done
  if ! grep -q "SPEECH OUTPUT" "$R/orca.log" 2>/dev/null; then
    echo "FAIL: Orca did not start within 60 s" >&2
    cat "$R/orca.out" >&2
    tail -n 50 "$R/orca.log" >&2 2>/dev/null || true
    exit 1
  fi
  ;;
heard)
  cat "$R/spoken.log" ;;
said)
  # What Orca sent to speech, from its own log.
  # The debug log grows by megabytes: grep picks the few lines first.
  grep -a -F "SPEECH OUTPUT: " "$R/orca.log" | sed "s/^.*SPEECH OUTPUT: //; s/ *{'established.*//" ;;
down)
  [ -f "$R/bus.sh" ] && . "$R/bus.sh"
  for name in orca openbox speechd; do
    [ -f "$R/$name.pid" ] && kill "$(cat "$R/$name.pid")" 2>/dev/null || true
  done
  sleep 1
  [ -f "$R/orca.pid" ] && kill -9 "$(cat "$R/orca.pid")" 2>/dev/null || true
  # Started on demand on this run's bus (the accessibility bus, speech modules): found by the
  # bus address in their environment.
  if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    for p in $(ps -eo pid=,comm= | awk '$2 ~ /^(at-spi|dbus-daemon|speech-dispatch|sd_)/ {print $1}'); do
      { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null |
        grep -qxF "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" && kill "$p" 2>/dev/null || true
    done
  fi
  for name in dbus xvfb; do
    [ -f "$R/$name.pid" ] && kill "$(cat "$R/$name.pid")" 2>/dev/null || true
  done ;;
*) echo "usage: $0 up|heard|said|down DIR" >&2; exit 2 ;;
esac
