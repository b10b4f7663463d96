# What the tests of the real program on a private X server share; sourced, never run.
#   require_tools TOOL...   exits 77 (skipped) when one is missing
#   $work, pids+=(PID)      a scratch folder (the program's data folder too) and the processes
#                           to end, both cleaned up on exit
#   expect WHAT CONDITION   counts a failure in $failures
#   wait_for_line PATTERN TENTHS FILE
#   start_xvfb              starts Xvfb and exports DISPLAY, or fails the script
#   wait_for_window PID WHAT TRACE   sets $window to PID's window, or fails the script with TRACE
require_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
    done
}

work=$(mktemp -d)
# The program's record of its runs stays in the scratch folder, out of the user's own.
export XDG_DATA_HOME=$work/data
pids=()
cleanup() {
    exec 4>&- 2>/dev/null
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
expect() { # what, condition
    if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi
}
# Waits up to $2 tenths of a second for a line matching $1 in file $3.
wait_for_line() {
    for ((i = 0; i < $2; ++i)); do
        grep -q -- "$1" "$3" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    for ((i = 0; i < 100; ++i)); do [[ -s $work/display ]] && break; sleep 0.1; done
    [[ -s $work/display ]] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    export DISPLAY=:$(head -n 1 "$work/display")
}
# A program built with the sanitizers, on a machine CI keeps busy, can take many seconds.
wait_for_window() {
    window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$1" | head -n 1)
    [[ -n $window ]] && return 0
    echo "FAIL: $2 did not appear"
    kill -0 "$1" 2>/dev/null || echo "(the program has ended)"
    cat "$3"
    exit 1
}
