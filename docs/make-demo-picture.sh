#!/usr/bin/env bash
# Makes docs/demo.png again: the simulated Virerora (left) and the updater (right), both windows
# whole and side by side, during the 43-second wait after the images were sent.
#
#   docs/make-demo-picture.sh [OUTPUT]     OUTPUT defaults to docs/demo.png
#
# It builds both programs (in $BUILD_DIR, default build-shot), starts them on a virtual screen
# (Xvfb) under a small window manager (openbox), and does what the owner does, with xdotool: the
# updater's Start/Next button for each step, MODE, SETUP until "PC SETUP" and FUNC on the
# simulator. Every key press is checked in the simulator's event log before the next one.
# WAIT_SECONDS (default 20) says how far into the 43-second wait the picture is taken; JOBS
# limits the build's parallel jobs.
# Installs what is missing with apt-get, as root or through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

output=${1:-docs/demo.png}
build=${BUILD_DIR:-build-shot}
wait_seconds=${WAIT_SECONDS:-20}

as_root() {
    if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

tools=(xvfb xdotool imagemagick openbox optipng x11-utils)
missing=()
for package in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        "${missing[@]}"
fi
scripts/install-deps.sh

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "${JOBS:-$(nproc)}" --target virerora-updater virerora-sim
sim_program=$(realpath "$build/sim/virerora-sim")
updater_program=$(realpath "$build/ui/virerora-updater")

work=$(mktemp -d)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
    [[ -n ${socket:-} ]] && rm -f "$socket"
    return 0
}
trap cleanup EXIT

fail() {
    echo "make-demo-picture: $*" >&2
    [[ -f $work/sim.log ]] && tail -n 20 "$work/sim.log" >&2
    exit 1
}

# A virtual screen with a white background, on the first free display number.
Xvfb -displayfd 3 -screen 0 1280x800x24 -wr -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
[[ -s $work/display ]] || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$work/display")
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
unset QT_LOGGING_RULES QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS

openbox >"$work/openbox.out" 2>&1 &
pids+=($!)
sleep 1

# The socket's path is in the simulator's title: name it as ./run.sh does.
socket=${TMPDIR:-/tmp}/virerora-demo-$$.sock
rm -f "$socket"
"$sim_program" --socket "$socket" --log "$work/sim.log" >"$work/sim.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [[ -S $socket ]] && break
    sleep 0.1
done
[[ -S $socket ]] || fail "the simulator did not open its socket"
# The updater writes version.tmp into its current folder: keep it in the scratch folder.
(cd "$work" && exec "$updater_program" --simulator "$socket" >"$work/updater.out" 2>&1) &
pids+=($!)

find_window() {
    local window
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        [[ -n $window ]] && { echo "$window"; return; }
        sleep 0.1
    done
    fail "no window named \"$1\""
}
sim_window=$(find_window "Virerora simulator")
updater_window=$(find_window "ZANTRO VIRERORA UPDATER")

# Side by side: the simulator as tall as the updater (409x649), a gap of 20 pixels between the
# frames. xdotool places the client area; openbox draws the title bar above it.
xdotool windowsize "$sim_window" 600 649
xdotool windowmove "$sim_window" 20 40
xdotool windowmove "$updater_window" 640 40
sleep 1

# Waits until the simulator's event log has a line matching the pattern.
await_event() {
    for _ in $(seq 150); do
        grep -q -- "$1" "$work/sim.log" 2>/dev/null && return
        sleep 0.1
    done
    fail "the simulator never logged \"$1\""
}
events_of() { grep -c -- "$1" "$work/sim.log" 2>/dev/null || true; }

click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
}
# The updater's Start/Next/UPDATE button: 313x89 at (16, 512) in the window (ui/FlUpdate.ui).
press_go() {
    click "$updater_window" 172 556
    sleep 1.5
}
# The simulator's keys: one row of three equal buttons under the display.
press_key() {
    local before x
    before=$(events_of "key $1")
    case $1 in
    MODE) x=100 ;;
    SETUP) x=300 ;;
    FUNC) x=500 ;;
    esac
    click "$sim_window" "$x" 83
    for _ in $(seq 50); do
        (($(events_of "key $1") > before)) && { sleep 0.7; return; }
        sleep 0.1
    done
    fail "the click on $1 did not reach the simulator"
}

await_event "EV connected"
press_go                                    # Start: step 1, switch on in service mode
press_key MODE
press_go                                    # step 2, connect the cable (it is connected)
press_go                                    # step 3, select PC SETUP
press_key SETUP
press_key SETUP
press_key SETUP
await_event "display PC SETUP"
click "$updater_window" 172 556             # step 4: the updater asks who the device is ...
await_event "CmdIdentify waits for FUNC"
sleep 1
press_key FUNC                              # ... and FUNC makes it answer
await_event "identity answered"
sleep 1.5
press_go                                    # step 5, the last warning; the button says UPDATE
click "$updater_window" 172 556             # UPDATE: both images, then the start frame
for _ in $(seq 600); do
    grep -q "flashing for" "$work/sim.log" 2>/dev/null && break
    grep -q "not flashing" "$work/sim.log" 2>/dev/null && fail "the transfer failed"
    sleep 0.1
done
grep -q "flashing for" "$work/sim.log" || fail "the device never started flashing"
sleep "$wait_seconds"

# The simulator's log view stops following once its long RX lines bring a horizontal scroll
# bar; wheel it down to its last lines, as an owner would.
xdotool mousemove --window "$sim_window" 300 500 click --repeat 60 --delay 10 5
xdotool mousemove --window "$updater_window" 395 640
sleep 0.5

# The two frames (title bar, borders) with a margin of 12 pixels.
read -r left right top bottom < <(xprop -id "$sim_window" _NET_FRAME_EXTENTS |
    sed 's/.*= //; s/,//g')
client_origin() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
                             /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}'
}
read -r sx sy sw sh < <(client_origin "$sim_window")
read -r ux uy uw uh < <(client_origin "$updater_window")
margin=12
x0=$((sx - left - margin))
y0=$((sy - top - margin))
x1=$((ux + uw + right + margin))
y1=$((sy + sh > uy + uh ? sy + sh : uy + uh))
y1=$((y1 + bottom + margin))

import -window root "$work/screen.png"
# A palette of 256 colours without dithering keeps the text sharp at well under half the size.
convert "$work/screen.png" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage -strip \
    -dither None -colors 256 "PNG8:$work/demo.png"
optipng -quiet -o5 "$work/demo.png"
cp "$work/demo.png" "$output"
echo "make-demo-picture: wrote $output ($(identify -format '%wx%h' "$output"), $(stat -c %s "$output") bytes)"
