#!/usr/bin/env bash
# The keyboard as a real X server delivers it: Enter held down for 3 s through XTEST, with the
# server's own auto-repeat, runs exactly one wizard state; two real presses 150 ms apart run
# two. The support trace of the real window against the simulator says which states ran.
#   held-key-on-x.sh UPDATER SIMULATOR
# Exits 77 (skipped) where Xvfb, xdotool or xset is missing.
set -uo pipefail
updater=$1
simulator=$2
source "$(dirname "$0")/x-session.sh"
require_tools Xvfb xdotool xset

repeats_by_time() { grep -c "an auto-repeat" "$work/trace" || true; }
states() { grep -c 'state [0-9]* ran, next' "$work/trace" || true; }

start_xvfb
# What a desktop has: auto-repeat on, after 250 ms, 30 a second.
xset r on
xset r rate 250 30

mkfifo "$work/sim.in"
"$simulator" --headless --socket "$work/sim.sock" --log "$work/sim.log" <"$work/sim.in" \
    >"$work/sim.out" 2>&1 &
pids+=($!)
exec 4>"$work/sim.in"
wait_for_line '^ready' 100 "$work/sim.out" || { echo "FAIL: no simulator"; cat "$work/sim.out"; exit 1; }

QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="virerora.wizard.debug=true;virerora.monitor.debug=true" \
    "$updater" --simulator "$work/sim.sock" 2>"$work/trace" &
updater=$!
pids+=("$updater")
wait_for_window "$updater" "the window" "$work/trace"
# The Start/Next button is on once the monitor has seen the device, so a held key could run
# on through the cable step.
wait_for_line 'connected;' 100 "$work/trace" || { echo "FAIL: no device"; cat "$work/trace"; exit 1; }
timeout 10 xdotool windowfocus --sync "$window" mousemove --window "$window" 150 150 ||
    { echo "FAIL: the window did not take the keyboard"; exit 1; }
sleep 0.5

xdotool keydown Return sleep 3 keyup Return
sleep 1
held=$(states)
expect "Enter held for 3 s ran one wizard state (ran $held)" '[[ $held -eq 1 ]]'
expect "it was state 1" 'grep -q "state 1 ran, next 2" "$work/trace"'
# How many repeats came as a plain release and press, which only their timestamps gave away.
echo "auto-repeats the platform did not mark: $(repeats_by_time)"

xdotool keydown Return sleep 0.05 keyup Return sleep 0.1 keydown Return sleep 0.05 keyup Return
sleep 1
total=$(states)
expect "two presses 150 ms apart ran two more (ran $((total - held)))" '[[ $total -eq $((held + 2)) ]]'

if ((failures)); then
    echo "--- support trace"
    cat "$work/trace"
fi
exit $((failures > 0))
