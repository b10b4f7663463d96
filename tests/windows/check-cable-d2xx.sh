#!/usr/bin/env bash
# The D2XX path of the Windows build under Wine, end to end: a Linux virerora-sim (the host
# build's) listens on a loopback TCP port of the system's choosing; cable-d2xx-check, a Windows
# program, loads the stand-in ftd2xx.dll through the updater's loader and runs the identity
# exchange and the transfer over that cable; the cable is pulled through the simulator's
# headless commands, and the program must see the device go. The bytes are then checked in
# the simulator's log.
#
# Usage: check-cable-d2xx.sh [--identity-only] SIMULATOR WORK_DIR PROGRAM LIBRARY RUNNER...
#   --identity-only: the identity exchange and the pull, without the transfer
#   RUNNER: how to start a Windows program (scripts/wine-run.sh WINE PREFIX)
# The stand-in library's own variables (VIRERORA_D2XX_STRICT, VIRERORA_D2XX_LOSS_STATUS) pass
# through to it.
# Exits 77 (skipped) without the host build's simulator or without Wine.
set -euo pipefail
update=true
if [[ ${1:-} == --identity-only ]]; then
    update=false
    shift
fi
simulator=$1
work=$2
program=$3
library=$4
shift 4

if [[ ! -x "$simulator" ]]; then
    echo "No host simulator at $simulator: build the host build first" \
        "(cmake --build build --target virerora-sim), or set VIRERORA_HOST_SIMULATOR." >&2
    exit 77
fi
if [[ $# -eq 0 ]]; then
    echo "No Wine to run the Windows program." >&2
    exit 77
fi

rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() {
    echo "FAILED: $*" >&2
    for file in check.out sim.out sim.err sim.log; do
        [[ -f $file ]] && { echo "--- $file" >&2; cat "$file" >&2; }
    done
    exit 1
}

# Waits up to $2 tenths of a second for the pattern $1 in the file $3.
await() {
    local tries=$2
    while ! grep -q -- "$1" "$3" 2>/dev/null; do
        ((tries-- > 0)) || return 1
        sleep 0.1
    done
}

# The simulator's commands go through a pipe this script keeps open.
mkfifo sim.in
"$simulator" --headless --auto --serial 77 --flash-seconds 1 --socket tcp:127.0.0.1:0 \
    --log sim.log <sim.in >sim.out 2>sim.err &
simulator_pid=$!
exec 3>sim.in
cleanup() {
    exec 3>&- || true
    kill "$simulator_pid" 2>/dev/null || true
}
trap cleanup EXIT

await '^ready ' 100 sim.out || fail "the simulator did not come up"
address=$(sed -n 's/^ready //p' sim.out)
[[ $address =~ ^tcp:127\.0\.0\.1:[1-9][0-9]*$ ]] || fail "the simulator listens at '$address'"

started=$(date +%s.%N)
program_args=("Z:$library")
$update && program_args+=(--update)
VIRERORA_CABLE=$address "$@" "$program" "${program_args[@]}" >check.out 2>&1 &
check_pid=$!
if ! await 'waiting for the cable to be pulled' 1200 check.out; then
    kill "$check_pid" 2>/dev/null || true
    fail "the program did not get to the pull"
fi
# The device flashes after the start frame; the pull comes once it has.
if $update; then
    await ' EV flashed' 100 sim.log || fail "the simulator did not flash"
fi
echo unplug >&3
rc=0
wait "$check_pid" || rc=$?
finished=$(date +%s.%N)
echo quit >&3
wait "$simulator_pid" || true

cat check.out
[[ $rc -eq 0 ]] || fail "the program ended with $rc"

# What crossed the cable, from the simulator's side: the lead-in and identify frames first, the
# identity record with serial 77 in the answer, both images whole, and the start frame.
rx=$(awk '$2 == "RX" { printf "%s", $4 }' sim.log)
tx=$(awk '$2 == "TX" { printf "%s", $4 }' sim.log)
[[ ${rx:0:32} == "788700ff00000000788709f600000000" ]] ||
    fail "the stream did not start with the identify frames: ${rx:0:32}"
[[ $tx == *cc????004d* ]] || fail "the answer holds no record of serial 77: $tx"
grep -q 'identity: model [0-9]* serial 77 ' check.out || fail "the program read another identity"
if $update; then
    [[ ${rx: -32} == "788700ff0000000078870af500000000" ]] ||
        fail "the stream did not end with the start frame: ${rx: -32}"
    grep -q 'EV main image complete: [0-9]* bytes, valid' sim.log ||
        fail "the main image was not whole"
    grep -q 'EV display image complete: [0-9]* bytes, valid' sim.log ||
        fail "the display image was not whole"
else
    [[ $rx == "788700ff00000000788709f600000000" ]] || fail "more than the identify frames: $rx"
fi
grep -q 'monitor: device gone' check.out || fail "the program did not see the pull"

what="identity, transfer and pull"
$update || what="identity and pull"
awk -v a="$started" -v b="$finished" -v what="$what" \
    -v edges="strict=${VIRERORA_D2XX_STRICT:-0} loss status=${VIRERORA_D2XX_LOSS_STATUS:-4}" \
    'BEGIN { printf "D2XX path under Wine (%s): %s in %.1f s (Wine start included)\n", edges, what, b - a }'
