#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# Renders the program icon from resources/velotip.svg:
#   resources/velotip.png     256x256
#   resources/velotip-48.png  48x48
#   resources/velotip.ico     16, 32 and 48 pixels in one file (Windows build)
#   resources/hicolor/NxN/velotip.png  the desktop's icon theme sizes, 16 to 256
# Uses rsvg-convert (Debian: librsvg2-bin) when present, else ImageMagick alone.
# ImageMagick's convert is needed in any case to pack the ICO.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
res="$root/resources"
svg="$res/velotip.svg"

command -v convert >/dev/null 2>&1 || {
    echo "make_icon.sh: ImageMagick 'convert' is missing" >&2
    exit 1
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

render() { # size output
    if command -v rsvg-convert >/dev/null 2>&1; then
        rsvg-convert -w "$1" -h "$1" -o "$2" "$svg"
    else
        convert -background none -density 384 "$svg" -resize "$1x$1" "PNG32:$2"
    fi
}

# Each size is rendered from the drawing, not scaled down from 256, so that
# the small ones stay sharp. -strip keeps the files byte-stable across runs.
for size in 16 32 48 256; do
    render "$size" "$tmp/icon-$size.png"
done

convert "$tmp/icon-256.png" -strip "PNG32:$res/velotip.png"
convert "$tmp/icon-48.png" -strip "PNG32:$res/velotip-48.png"
convert "$tmp/icon-16.png" "$tmp/icon-32.png" "$tmp/icon-48.png" -strip "$res/velotip.ico"

for size in 16 24 32 48 64 128 256; do
    mkdir -p "$res/hicolor/${size}x$size"
    render "$size" "$tmp/theme-$size.png"
    convert "$tmp/theme-$size.png" -strip "PNG32:$res/hicolor/${size}x$size/velotip.png"
done

echo "icon written to $res"
