#!/usr/bin/env bash
# Makes the program's Windows icon, virerora-updater.ico, from the package's SVG icon: one
# picture for each size Windows asks for (16 to 256 pixels; the 256 one stored as PNG).
# Run it again after the SVG changes and commit the result.
# Needs rsvg-convert (librsvg2-bin) and icotool (icoutils).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
svg=$here/../../packaging/virerora-updater.svg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pictures=()
for size in 16 24 32 48 64 128; do
    rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio "$svg" -o "$work/$size.png"
    pictures+=("$work/$size.png")
done
rsvg-convert --width 256 --height 256 --keep-aspect-ratio "$svg" -o "$work/256.png"
icotool --create --output "$here/virerora-updater.ico" "${pictures[@]}" --raw="$work/256.png"
icotool --list "$here/virerora-updater.ico"
