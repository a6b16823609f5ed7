#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Installs the Debian packages that building, running and testing Velotip need, when missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-charts-dev libqt6opengl6-dev
  libcurl4-openssl-dev libsqlite3-dev sqlite3
  postgresql libpq-dev openssl util-linux
  fonts-dejavu-core xdg-utils
  xvfb xauth xdotool xclip x11-utils x11-xkb-utils libxcb1-dev openbox
  dpkg-dev debhelper lintian devscripts diffoscope-minimal
  desktop-file-utils appstream man-db adduser file
  weston qt6-wayland mutter xwayland wl-clipboard x11-apps sway
  dbus at-spi2-core python3-pyatspi
  orca speech-dispatcher dbus-x11
  locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=300 --no-install-recommends "${missing[@]}"
