#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Runs a command on a private D-Bus session whose accessibility bus is up and which says that a
# screen reader listens, as a desktop with one running does: Qt then turns its accessibility on.
set -euo pipefail
if [ -z "${VELOTIP_A11Y_SESSION:-}" ]; then
  VELOTIP_A11Y_SESSION=1 exec dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'fd limit' >&2)
fi
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:ScreenReaderEnabled \
  variant:boolean:true >/dev/null
exec "$@"
