#!/usr/bin/env bash
# Where the program's window opens under Wine, in Windows' font set, on the screens and at the
# scalings owners use: the whole window inside the work area, drawn smaller where it does not
# fit as designed, and below the floor its title bar on the screen, so the owner can move it. The
# program traces where it put its frame and the share it drew it at; the X server says where the
# window is and where the flags are, and a click at the Start button's centre must run state 1.
#
#   window-placement.sh --wine WINE --updater EXE --work DIR [--fonts SET] [--pictures DIR]
#                       [--case "WxH DPI"]... [--taskbar N] [--frame win10|win11]
#
# --taskbar N: a work area N screen pixels less high, on the root window (_NET_WORKAREA); --frame
# win10|win11: Windows' own title bar and border metrics in the prefix.
# --fonts: the font set (tests/windows/windows-fonts.sh), full by default. Each case is a
# screen, less the taskbar, at a scaling: Wine under a private X server without a window manager
# makes the whole screen the work area (it ignores an _NET_WORKAREA set by hand), so a screen of
# the work area's size stands in for a screen with a taskbar.
# Exit 0: passed; 1: failed; 77: Wine, Xvfb or xdotool is missing.
set -uo pipefail
pictures=
fonts=full
chosen=()
taskbar=0
frame=
while [[ $# -gt 0 ]]; do
    case $1 in
    --wine) wine=$2 ;;
    --updater) updater=$2 ;;
    --work) work=$2 ;;
    --pictures) pictures=$2 ;;
    --fonts) fonts=$2 ;;
    --case) chosen+=("$2") ;;
    --taskbar) taskbar=$2 ;;
    --frame) frame=$2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-session.sh"
fail() { echo "FAIL: $*"; exit 1; }
wine_tools "$wine"
command -v xwininfo >/dev/null || skip "no xwininfo (package x11-utils)"

cases=(
    # work area  dpi
    "1366x728    96"  # 1366x768 with Windows 10's 40-pixel taskbar: fits as designed
    "1366x768    120" # 125 %: drawn smaller through Qt's factor for the screen
    "1920x1080   192" # 200 %: the same, smaller still
    "1024x650    96"  # a little short at 100 %: the form itself laid out smaller (97 %)
    "640x400     96"  # a small screen at 100 %: below the floor, in a scroll area
)
# --case "WORKAREA DPI", repeated: those cases in place of the list above.
[[ ${#chosen[@]} -gt 0 ]] && cases=("${chosen[@]}")
[[ -n $pictures ]] && mkdir -p "$pictures"
t_start=$EPOCHREALTIME
run=$work/window-placement
screen_now=1366x728
wine_session "$run" "$screen_now"
display_pid=${pids[0]}

# A private X server of the screen's size.
start_display() { # WxH
    kill "$display_pid" 2>/dev/null
    wait "$display_pid" 2>/dev/null
    "$wineserver" -k 2>/dev/null
    rm -f "$run/display"
    # -noreset: a work area set on the root window must outlive xprop's connection.
    Xvfb -displayfd 4 -screen 0 "${1}x24" -nolisten tcp -noreset 4>"$run/display" \
        2>>"$run/xvfb.log" &
    display_pid=$!
    pids+=("$display_pid")
    local _
    for _ in $(seq 100); do [[ -s $run/display ]] && break; sleep 0.1; done
    [[ -s $run/display ]] || fail "Xvfb did not start"
    DISPLAY=:$(head -n 1 "$run/display")
    export DISPLAY
}

failures=0
for c in "${cases[@]}"; do
    read -r screen dpi <<<"$c"
    name="$screen at $((dpi * 100 / 96)) %"
    if [[ $screen != "$screen_now" || $taskbar -gt 0 ]]; then
        start_display "$screen"
        screen_now=$screen
    fi
    if [[ $taskbar -gt 0 ]]; then
        read -r sw sh <<<"${screen/x/ }"
        xprop -root -format _NET_WORKAREA 32c -set _NET_WORKAREA "0,0,$sw,$((sh - taskbar))"
    fi
    # Windows' own title bar and borders, in twips (-15 a pixel), as Windows 10 and 11 have them.
    case $frame in
    win10 | win11)
        for metric in "CaptionHeight -330" "CaptionWidth -330" "BorderWidth -15" \
            "PaddedBorderWidth -60"; do
            read -r key value <<<"$metric"
            "$wine" reg add 'HKCU\Control Panel\Desktop\WindowMetrics' /v "$key" /t REG_SZ \
                /d "$value" /f >/dev/null 2>&1
        done
        ;;
    esac
    "$here/windows-fonts.sh" "$wine" "$WINEPREFIX" "$fonts" "$dpi"
    trace=$run/trace-$screen-$dpi.txt
    # Nothing listens at port 1: the window looks for a device, with no hint below its buttons.
    WINEQT_FORCE_STDERR_LOGGING=1 WINEQT_LOGGING_RULES="virerora.wizard.debug=true" \
        "$wine" "$updater" --simulator tcp:127.0.0.1:1 </dev/null >/dev/null 2>"$trace" &
    program_pid=$!
    pids+=("$program_pid")
    the_updaters_window
    sleep 1
    line=$(grep -o 'window: frame.*' "$trace" | head -n 1)
    shown=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x" "y" "w" "h}')
    echo "$name: ${line:-no trace line}; X window ${shown// /,}"
    # The trace in logical pixels, the X server's client area in the screen's.
    awk -v taskbar="$taskbar" -v line="$line" -v line_floor="$([[ $line == *smallest* ]] && echo 1 || echo 0)" -v shown="$shown" -v screen="$screen" -v dpi="$dpi" -v name="$name" '
    function fail(why) { print "FAIL: " name ": " why; bad = 1 }
    BEGIN {
        if (line !~ /^window: frame /) { fail("the program traced no placement"); exit 1 }
        gsub(/[^-0-9.]+/, " ", line)
        split(line, v, " ") # frame, client, work area (x y w h each), scale, drawn at, font
        x = v[1]; y = v[2]; w = v[3]; h = v[4]; cx = v[5]; cy = v[6]
        wx = v[9]; wy = v[10]; ww = v[11]; wh = v[12]; s = v[13]; drawn = v[14]
        split(screen, size, "x"); split(shown, xw, " ")
        if (s * 96 != dpi) fail("scale " s)
        if (ww * s < size[1] - 1 || wh * s < size[2] - taskbar - 1 || wh * s > size[2] - taskbar + 1)
            fail("work area " ww "x" wh ", not the screen less the taskbar")
        if (y < wy || x < wx) fail("the title bar is off the work area")
        fits = w <= ww && h <= wh
        if (fits && (x + w > wx + ww || y + h > wy + wh)) fail("it fits the work area but leaves it")
        if (!fits && line_floor == 0) fail("too large for the work area, and not drawn at its smallest")
        # Below the floor the X window is the scroll area that holds the window.
        if (line_floor) {
            if (xw[1] < 0 || xw[2] < 0 || xw[1] + xw[3] > size[1] || xw[2] + xw[4] > size[2] - taskbar)
                fail("the scroll area is not inside the work area")
        } else if (xw[1] - cx * s > 1 || cx * s - xw[1] > 1 || xw[2] - cy * s > 1 || cy * s - xw[2] > 1)
            fail("the X server has the window elsewhere")
        if (!bad) print "ok: " name ": " (fits ? "inside the work area" : \
            "too large for the work area, in a scroll area inside it") ", drawn at " drawn " %"
        exit bad
    }' || failures=1
    # The X server's own picture: the flags, found by their colours, must be on the screen.
    xwd -root -silent >"$run/screen.xwd" || fail "xwd took no picture"
    while read -r colour fx fy fw fh; do
        read -r sw sh <<<"${screen/x/ }"
        echo "  $colour flag: ${fx},${fy} ${fw:-}x${fh:-}"
        if [[ $fx == none ]] || ((fy + fh > sh || fx + fw > sw)); then
            echo "FAIL: $name: the flag of colour $colour is not whole on the screen"
            failures=1
        fi
    done < <("$here/../e2e/screen-picture.py" "$run/screen.xwd" find 0013C4 F72110 FFE721)
    # The Start button where the form has it, at the size the X server drew the window: whole
    # on the screen, and a click at its centre runs state 1. In a scroll area, from the Danish
    # flag, whose button's centre is level with the Start button's, 200 form pixels right.
    read -r start_rect start_x start_y < <(awk -v shown="$shown" -v screen="$screen" \
        -v floor="$([[ $line == *smallest* ]] && echo 1 || echo 0)" -v line="$line" \
        -v dk="$("$here/../e2e/screen-picture.py" "$run/screen.xwd" find F72110)" 'BEGIN {
        split(shown, xw, " "); split(screen, size, "x"); k = xw[3] / 409
        x = xw[1] + 16 * k; y = xw[2] + 512 * k; w = 313 * k; h = 89 * k
        if (floor) {
            match(line, /scale [0-9.]+, drawn at [0-9]+/); split(substr(line, RSTART, RLENGTH), f, /[ ,]+/)
            split(dk, d, " "); k = f[2] * f[5] / 100; w = 313 * k; h = 89 * k
            x = d[2] + d[4] / 2 - 200 * k - w / 2; y = d[3] + d[5] / 2 - h / 2
        }
        printf "%d,%d_%dx%d %d %d\n", x, y, w, h, x + w / 2, y + h / 2
        exit (x + w > size[1] || y + h > size[2]) }') ||
        { echo "FAIL: $name: the Start button ${start_rect/_/ } is not whole on the screen"; failures=1; }
    echo "  Start button: ${start_rect/_/ }"
    xdotool mousemove "$start_x" "$start_y" click 1
    for _ in $(seq 100); do grep -q 'state 1 ran, next 2' "$trace" && break; sleep 0.1; done
    if grep -q 'state 1 ran, next 2' "$trace"; then
        echo "  a click at its centre ran state 1"
    else
        echo "FAIL: $name: a click at the Start button's centre ran no state"
        failures=1
    fi
    if [[ -n $pictures ]]; then
        "$here/../e2e/screen-picture.py" "$run/screen.xwd" png \
            "$pictures/placement-$fonts-$screen-$dpi.png" || echo "no picture taken"
    fi
    kill "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
    # The next case must find its own window, not this one.
    "$wineserver" -k 2>/dev/null
    "$wineserver" -w 2>/dev/null
done
echo "--- window placement: $(seconds "$t_start" "$EPOCHREALTIME") s"
exit $failures
