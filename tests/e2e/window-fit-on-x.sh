#!/usr/bin/env bash
# shellcheck disable=SC2016 # the conditions are evaluated by expect
# The whole window on small X screens: each case a private X server of a screen's size, with a
# taskbar's work area where the case has one (the root window's _NET_WORKAREA, which Qt reads),
# and the real program in it. The X server says where the window is (xwininfo) and where its
# flags are (its own picture, by their colours); a click at the Start button's centre must run
# state 1. One case changes the work area while the window is up.
#   window-fit-on-x.sh UPDATER
# Exits 77 (skipped) where Xvfb, xdotool, xwininfo, xwd, xprop or python3 is missing.
set -uo pipefail
updater=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=x-session.sh
source "$here/x-session.sh"
require_tools Xvfb xdotool xwininfo xwd xprop python3

cases=(
    # name                      screen    work area         QT_SCALE_FACTOR  expected
    "a little short             1024x630  -                 1                fitted"
    "netbook                    1024x600  -                 1                floor"
    "netbook with a panel       1024x600  0,0,1024,560      1                floor"
    "1366x768 drawn at 2x       1366x768  -                 2                fitted"
    "1366x768 with a taskbar    1366x768  0,0,1366,728      1                designed"
    "a panel at the top         1366x768  0,40,1366,728     1                designed"
    "below the floor            640x400   -                 1                floor"
    "below the floor with a panel 640x400 0,0,640,370       1                floor"
)

display_pid=
start_display() { # WxH
    [[ -n $display_pid ]] && { kill "$display_pid" 2>/dev/null; wait "$display_pid" 2>/dev/null; }
    rm -f "$work/display"
    # -noreset: the work area set on the root window must outlive xprop's connection.
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$work/display" \
        2>>"$work/xvfb.log" &
    display_pid=$!
    pids+=("$display_pid")
    for ((i = 0; i < 100; ++i)); do [[ -s $work/display ]] && break; sleep 0.1; done
    [[ -s $work/display ]] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    DISPLAY=:$(head -n 1 "$work/display")
    export DISPLAY
}

# x y w h of the X window
placed() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

# Checks the window against the work area WX WY WW WH; EXPECTED: designed, fitted or floor.
check_window() { # name expected wx wy ww wh
    local name=$1 expected=$2 wx=$3 wy=$4 ww=$5 wh=$6 x y w h
    read -r x y w h < <(placed "$window")
    echo "$name: X window $x,$y ${w}x$h in the work area $wx,$wy ${ww}x$wh"
    echo "  trace: $(grep -o 'window: .*' "$trace" | tail -n 1)"
    case $expected in
    designed)
        local across=$(((x - wx) - (wx + ww - x - w))) down=$(((y - wy) - (wy + wh - y - h)))
        expect "$name: as designed" '[[ $w -eq $((409 * factor)) ]]'
        expect "$name: centred in the work area ($across, $down)" \
            '(( across >= -1 && across <= 1 && down >= -1 && down <= 1 ))'
        ;;
    fitted) expect "$name: drawn smaller" '[[ $w -lt $((409 * factor)) ]]' ;;
    floor)
        expect "$name: at the floor in a scroll area, said in the trace" \
            'grep -q "the smallest, too large: in a scroll area" "$trace"'
        ;;
    esac
    expect "$name: the whole window in the work area" \
        '(( x >= wx && y >= wy && x + w <= wx + ww && y + h <= wy + wh ))'
    xwd -root -silent >"$work/screen.xwd"
    local colour fx fy fw fh
    while read -r colour fx fy fw fh; do
        echo "  flag $colour: $fx,$fy ${fw:-}x${fh:-}"
        expect "$name: the flag of colour $colour whole in the work area" \
            '[[ $fx != none ]] && (( fx >= wx && fy >= wy && fx + fw <= wx + ww && fy + fh <= wy + wh ))'
    done < <("$here/screen-picture.py" "$work/screen.xwd" find 0013C4 F72110 FFE721)
    # The Start button where the form has it, at the size drawn: from the window's corner, or in
    # a scroll area from the Danish flag, whose button's centre is level with the Start
    # button's, 200 of the form's pixels to its right.
    local sx sy sw sh dk
    if [[ $expected == floor ]]; then
        dk=$("$here/screen-picture.py" "$work/screen.xwd" find F72110)
        read -r sx sy sw sh < <(awk -v dk="$dk" -v line="$(grep -o 'drawn at [0-9]*' "$trace")" \
            -v factor="$factor" 'BEGIN { split(dk, d, " "); split(line, l, " ")
            k = l[3] / 100 * factor; cx = d[2] + d[4] / 2 - 200 * k; cy = d[3] + d[5] / 2
            printf "%d %d %d %d\n", cx - 313 * k / 2, cy - 89 * k / 2, 313 * k, 89 * k }')
    else
        read -r sx sy sw sh < <(awk -v x="$x" -v y="$y" -v w="$w" 'BEGIN { k = w / 409
            printf "%d %d %d %d\n", x + 16 * k, y + 512 * k, 313 * k, 89 * k }')
    fi
    echo "  Start button: $sx,$sy ${sw}x$sh"
    expect "$name: the Start button whole in the work area" \
        '(( sx >= wx && sy >= wy && sx + sw <= wx + ww && sy + sh <= wy + wh ))'
    xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2)) click 1
    wait_for_line 'state 1 ran, next 2' 50 "$trace"
    expect "$name: a click at its centre ran state 1" 'grep -q "state 1 ran, next 2" "$trace"'
}

for c in "${cases[@]}"; do
    read -r -a f <<<"$c"
    n=${#f[@]}
    expected=${f[n - 1]} factor=${f[n - 2]} area=${f[n - 3]} screen=${f[n - 4]}
    name="${f[*]:0:n-4}"
    start_display "$screen"
    if [[ $area == - ]]; then
        area="0,0,${screen/x/,}"
    else
        xprop -root -format _NET_WORKAREA 32c -set _NET_WORKAREA "$area"
    fi
    trace=$work/trace-${name// /-}
    # Nothing listens at port 1: the Start button is on at once.
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$factor QT_LOGGING_RULES="virerora.wizard.debug=true" \
        "$updater" --simulator tcp:127.0.0.1:1 2>"$trace" &
    program=$!
    pids+=("$program")
    wait_for_window "$program" "$name: the window" "$trace"
    sleep 0.5
    IFS=, read -r wx wy ww wh <<<"$area"
    check_window "$name" "$expected" "$wx" "$wy" "$ww" "$wh"
    kill "$program" 2>/dev/null
    wait "$program" 2>/dev/null
done

# A taskbar that grows while the window is up: the window is fitted again, where it is.
start_display 1366x768
trace=$work/trace-work-area-changes
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="virerora.wizard.debug=true" \
    "$updater" --simulator tcp:127.0.0.1:1 2>"$trace" &
program=$!
pids+=("$program")
wait_for_window "$program" "the window before the taskbar grows" "$trace"
sleep 0.5
xprop -root -format _NET_WORKAREA 32c -set _NET_WORKAREA 0,0,1366,630
sleep 1
factor=1
check_window "a taskbar grown to 138 pixels" fitted 0 0 1366 630
kill "$program" 2>/dev/null

exit $((failures > 0))
