# shellcheck shell=bash
# What damaged-program.sh and damaged-display-copy.sh share; sourced, never run. Both take
# UPDATER SIMULATOR FLIPPER IMAGE and use the session of x-session.sh.
#   damage_copy OFFSET NAME      writes $work/NAME, the updater with IMAGE's byte at OFFSET
#                                inverted, or fails the script
#   start_answering_sim NAME     starts a simulator that answers at once (--auto: in "PC SETUP",
#                                FUNC pressed) on $work/NAME.sock, logging to $work/NAME.sim.log,
#                                its input held open on descriptor 4; waits for its ready line
updater=$1
simulator=$2
flipper=$3
image=$4
# shellcheck source=x-session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x-session.sh"

damage_copy() {
    "$flipper" "$updater" "$image" "$1" "$work/$2" ||
        { echo "FAIL: the image's bytes were not found once in the program"; exit 1; }
}

# Whatever a copy sends is read and logged, so a log without RX lines shows that nothing came.
start_answering_sim() {
    local name=$1
    mkfifo "$work/$name.sim.in"
    "$simulator" --headless --auto --socket "$work/$name.sock" --log "$work/$name.sim.log" \
        <"$work/$name.sim.in" >"$work/$name.sim.out" 2>&1 &
    pids+=($!)
    exec 4>"$work/$name.sim.in"
    wait_for_line '^ready' 100 "$work/$name.sim.out" ||
        { echo "FAIL: no simulator"; cat "$work/$name.sim.out"; exit 1; }
}
