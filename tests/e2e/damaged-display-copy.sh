#!/usr/bin/env bash
# A damaged download, with no display at all: a copy of the updater with one byte of the display
# image inverted marks the display image, and only it, as damaged in --version; started on Qt's
# offscreen platform against the simulator, its wizard says the display image is damaged and
# nothing will be sent, and the device, ready to answer, reads not one byte.
#   damaged-display-copy.sh UPDATER SIMULATOR FLIPPER DISPLAY_IMAGE
set -uo pipefail
# shellcheck source=damaged-copies.sh
source "$(dirname "$0")/damaged-copies.sh"
unset DISPLAY WAYLAND_DISPLAY

# A payload byte, past the header, so the copy still shows the images' versions.
damage_copy 1000 damaged

version=$(env -u QT_QPA_PLATFORM "$work/damaged" --version 2>"$work/version.err")
code=$?
expect "--version ends with 0 (got $code)" '[[ $code -eq 0 ]]'
expect "--version leaves the main image unmarked" \
    '[[ $(grep "^main image " <<<"$version") =~ ^main\ image\ sha256\ [0-9a-f]{64}$ ]]'
expect "--version marks the display image as damaged" \
    '[[ $(grep "^display image " <<<"$version") =~ ^display\ image\ sha256\ [0-9a-f]{64}\ \(damaged\ in\ this\ copy\)$ ]]'

start_answering_sim damaged
trace=$work/damaged.trace
QT_QPA_PLATFORM=offscreen \
    QT_LOGGING_RULES="virerora.wizard.debug=true;virerora.monitor.debug=true" \
    "$work/damaged" --simulator "$work/damaged.sock" 2>"$trace" &
pids+=($!)
# As long as the real-window scripts allow: a sanitizer build on a busy machine is slow to start.
wait_for_line 'connected;' 600 "$trace" ||
    { echo "FAIL: the copy found no device"; cat "$trace"; exit 1; }
expect "the wizard says the display image is damaged and nothing will be sent" \
    'grep -q "the display image is damaged (.*); nothing will be sent" "$trace"'
expect "and names no other image" '! grep -q "the main image is\|the main and display" "$trace"'
expect "the device saw the cable" 'grep -q " EV connected" "$work/damaged.sim.log"'
expect "not one byte reached the device" '! grep -q " RX " "$work/damaged.sim.log"'

if ((failures)); then
    echo "--- --version"
    echo "$version"
    cat "$work/version.err"
    echo "--- the copy's support trace"
    cat "$trace"
    echo "--- the simulator's log"
    cut -c 1-120 "$work/damaged.sim.log"
fi
exit $((failures > 0))
