#!/usr/bin/env bash
# The demo on Windows, under Wine: virerora-sim.exe headless, taking its commands on standard
# input, and virerora-updater.exe connected to it over the loopback, pressed through to the
# identity exchange under Xvfb. Both are the build tree's programs, Qt's DLLs found through
# WINEPATH. The end of the simulator's input ends it, as on Linux.
#
#   demo-under-wine.sh --wine WINE --sim EXE --updater EXE --work DIR
#
# Exit 0: passed; 1: failed; 77: Wine, Xvfb or xdotool is missing.
set -uo pipefail

while [[ $# -gt 0 ]]; do
    case $1 in
    --wine) wine=$2 ;;
    --sim) sim=$2 ;;
    --updater) updater=$2 ;;
    --work) work=$2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
t_start=$EPOCHREALTIME
source "$(dirname "$0")/wine-session.sh"
fail() {
    echo "FAIL: $*"
    for file in sim.out sim.err trace.txt; do
        [[ -s $run/$file ]] && { echo "--- $file"; tail -n 30 "$run/$file"; }
    done
    exit 1
}

wine_tools "${wine:-}"
run=$work/demo-under-wine
trace=$run/trace.txt
wine_session "$run"
t_prefix=$EPOCHREALTIME

# --- the simulator, headless, on a port of the system's choosing ---------------------------
# Its replies and its log end their lines in CR LF on Windows; they are read without the CR.
cd "$run" || fail "no work folder"
mkfifo sim.in
"$wine" "$sim" --headless --socket tcp:127.0.0.1:0 --log sim.log <sim.in >sim.out 2>sim.err &
sim_pid=$!
pids+=($sim_pid)
exec 3>sim.in
replies() { tr -d '\r' <sim.out; }
for _ in $(seq 300); do
    replies | grep -q '^ready' && break
    kill -0 $sim_pid 2>/dev/null || fail "virerora-sim.exe ended before it was ready"
    sleep 0.1
done
ready=$(replies | head -n 1)
[[ $ready =~ ^ready\ tcp:127\.0\.0\.1:([0-9]+)$ ]] || fail "no ready line with a port: '$ready'"
port=${BASH_REMATCH[1]}
echo "simulator: $ready"
t_sim=$EPOCHREALTIME

# One command on standard input, its reply from standard output.
ask() {
    local before
    before=$(replies | wc -l)
    echo "$1" >&3
    for _ in $(seq 100); do
        if (($(replies | wc -l) > before)); then
            replies | sed -n "$((before + 1))p"
            return 0
        fi
        sleep 0.1
    done
    echo "<no reply to $1>"
}
reply=$(ask status)
echo "status: $reply"
[[ $reply == 'ok state=pc-setup display="PC SETUP" cable=plugged link=waiting '* ]] ||
    fail "'status' was not answered as on Linux"

# --- the updater, connected to it -------------------------------------------------------------
# Without the simulator's input, or its end would never come.
WINEQT_FORCE_STDERR_LOGGING=1 WINEQT_LOGGING_RULES="virerora.*.debug=true" \
    "$wine" "$updater" --simulator "tcp:127.0.0.1:$port" </dev/null >program.out 2>trace.txt 3>&- &
program_pid=$!
pids+=($program_pid)
the_updaters_window
t_window=$EPOCHREALTIME
title=
for _ in $(seq 100); do
    title=$(xdotool getwindowname "$window" 2>/dev/null)
    [[ $title == *'(Virerora found)' ]] && break
    sleep 0.1
done
echo "title: $title"
[[ $title == 'ZANTRO VIRERORA UPDATER (Virerora found)' ]] || fail "the title does not say found"

# Start, then the three steps before the identity exchange, as a user presses them; FUNC on
# the device while the updater waits for its answer.
press() { # the state the press runs
    xdotool mousemove --window "$window" 172 537 click 1
    wait_for "state $1 ran" 30 "state $1"
}
press 1
press 2
press 3
(sleep 0.3; echo func >&3) &
press 4
wait_for 'verdict: compatible' 10 "the verdict on the device"
echo "trace: $(grep -oE 'state [0-9]+ ran, next [0-9]+|verdict: [a-z ]+' trace.txt | tr '\n' ';')"
replies | grep -qx 'ok UPDATING' || fail "FUNC on standard input was not answered"
tr -d '\r' <sim.log | grep -qE ' TX 20 065652cc[0-9a-f]{32}$' || fail "the simulator's log shows no identity record sent"
reply=$(ask status)
echo "status: $reply"
[[ $reply == 'ok state=updating '* ]] || fail "the device is not waiting for the images"

# The end of its input ends the simulator, and it says so in its log.
exec 3>&-
for _ in $(seq 100); do kill -0 $sim_pid 2>/dev/null || break; sleep 0.1; done
kill -0 $sim_pid 2>/dev/null && fail "virerora-sim.exe did not end at the end of its input"
wait $sim_pid
code=$?
[[ $code -eq 0 ]] || fail "virerora-sim.exe ended with $code at the end of its input"
[[ $(tr -d '\r' <sim.log | tail -n 1) == *' EV stopped' ]] || fail "the simulator's log does not end with its stop"
t_end=$EPOCHREALTIME
echo "ok: the simulator answered on standard input, the updater found it and read its identity"
echo "--- $(seconds "$t_start" "$t_end") s (prefix $(seconds "$t_start" "$t_prefix") s," \
    "simulator ready $(seconds "$t_prefix" "$t_sim") s, window $(seconds "$t_sim" "$t_window") s)"
exit 0
