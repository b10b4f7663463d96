#!/usr/bin/env bash
# A damaged download, in the real program on a real X server against the simulator: a copy of
# the updater with one byte of the main image inverted says it is damaged, its first press
# closes it, and not one byte reaches the device, which sat ready in "PC SETUP" all along. An
# intact copy, run the same way, is not damaged and gets its frames and images through.
#   damaged-program.sh UPDATER SIMULATOR FLIPPER MAIN_IMAGE
# Exits 77 (skipped) where Xvfb or xdotool is missing.
set -uo pipefail
# shellcheck source=damaged-copies.sh
source "$(dirname "$0")/damaged-copies.sh"
require_tools Xvfb xdotool

# Every byte the device read off the cable, as one run of hex digits.
received() { awk '$2 == "RX" { printf "%s", $4 }' "$1"; }

# A payload byte, past the header, so the window still shows the images' versions.
offset=1000
window_hex=$(od -An -v -tx1 -j "$offset" -N 64 "$image" | tr -d ' \n')

cp "$updater" "$work/intact"
damage_copy "$offset" damaged
expect "the copies differ in one byte" \
    '[[ $(cmp -l "$work/intact" "$work/damaged" | wc -l) -eq 1 ]]'
expect "--version of the damaged copy marks the main image" \
    '"$work/damaged" --version | grep -q "^main image sha256 [0-9a-f]\{64\} (damaged in this copy)$"'
expect "--version of the intact copy marks nothing" \
    '! "$work/intact" --version | grep -q damaged'

start_xvfb

# Starts copy $1 against a fresh simulator that answers at once, with its own log and trace,
# and waits until it has seen the device. Sets $program and $window.
run_copy() {
    local name=$1
    start_answering_sim "$name"
    QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="virerora.wizard.debug=true;virerora.monitor.debug=true" \
        "$work/$name" --simulator "$work/$name.sock" 2>"$work/$name.trace" &
    program=$!
    pids+=("$program")
    wait_for_window "$program" "the $name copy's window" "$work/$name.trace"
    wait_for_line 'connected;' 100 "$work/$name.trace" ||
        { echo "FAIL: the $name copy found no device"; cat "$work/$name.trace"; exit 1; }
    timeout 10 xdotool windowfocus --sync "$window" mousemove --window "$window" 150 150 ||
        { echo "FAIL: the $name copy's window did not take the keyboard"; exit 1; }
    sleep 0.5
}
states() { grep -c 'state [0-9]* ran, next' "$1" || true; }

echo "== the damaged copy"
run_copy damaged
trace=$work/damaged.trace
expect "its trace says the main image is damaged" 'grep -q "the main image is damaged" "$trace"'
xdotool key Return
for ((i = 0; i < 50; ++i)); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
closed=true
if kill -0 "$program" 2>/dev/null; then
    closed=false
    kill "$program"
fi
wait "$program"
code=$?
expect "the first press closed it" '$closed'
expect "it ended with 0 (got $code)" '[[ $code -eq 0 ]]'
expect "that press ran only the closing state" \
    '[[ $(states "$trace") -eq 1 ]] && grep -q "state 9 ran, next 9" "$trace"'
log=$work/damaged.sim.log
expect "the device saw the cable" 'grep -q " EV connected" "$log"'
expect "not one byte reached the device" '! grep -q " RX " "$log"'
expect "so no frame either" '! grep -q " EV frame" "$log"'
exec 4>&-

echo "== the intact copy, run the same way"
run_copy intact
trace=$work/intact.trace
expect "its trace says nothing is damaged" '! grep -q damaged "$trace"'
for step in 1 2 3 4 5; do
    xdotool key Return
    wait_for_line "state $step ran" 100 "$trace" || break
done
expect "its presses ran states 1 to 5" 'grep -q "state 5 ran, next 6" "$trace"'
# The sixth starts the transfer; its first piece holds the bytes changed in the other copy.
xdotool key Return
log=$work/intact.sim.log
for ((i = 0; i < 100; ++i)); do received "$log" | grep -q "$window_hex" && break; sleep 0.1; done
expect "the device got the identify frame" 'grep -q " EV frame CmdIdentify" "$log"'
expect "and the image bytes around the one inverted in the other copy" \
    'received "$log" | grep -q "$window_hex"'

if ((failures)); then
    for name in damaged intact; do
        echo "--- $name copy's support trace"
        cat "$work/$name.trace"
        echo "--- its simulator's log"
        cut -c 1-120 "$work/$name.sim.log"
    done
fi
exit $((failures > 0))
