#!/usr/bin/env bash
# Builds what the benchmarks need (a Release build in build-bench/), runs each measurement a few
# times on a private X server (Xvfb) and prints a Markdown table of medians against the targets.
# Raw figures stay in build-bench/bench-results/.
#
#   bench/run.sh            BENCH_RUNS=N bench/run.sh   (start-up runs per program, default 9)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
results="$build/bench-results"

if [[ -z ${BENCH_INSIDE_XVFB:-} ]]; then
    # xcb's headers for the launcher that watches windows appear.
    "$root/scripts/install-deps.sh" xvfb xauth libxcb1-dev x11-utils
    if [[ ! -f "$build/CMakeCache.txt" ]]; then
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
    fi
    cmake --build "$build" -j"$(nproc)" --target virerora-updater virerora-sim bench-waits \
        bench-update bench-bare-window bench-shown >"$build/bench-build.log" 2>&1 ||
        { tail -30 "$build/bench-build.log"; exit 1; }
    # No window manager: a window is shown the moment it is mapped. -noreset: the work area the
    # fitted start-ups set on the root window must outlive xprop's connection.
    BENCH_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
        "$0" "$@"
fi

runs=${BENCH_RUNS:-9}
updater="$build/ui/virerora-updater"
simulator="$build/sim/virerora-sim"
rm -rf "$results"
mkdir -p "$results"
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
# The updater's record of its runs goes here, not into the user's own data folder.
export XDG_DATA_HOME=$XDG_RUNTIME_DIR/data
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
unset QT_LOGGING_RULES
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# The values of one name=value field in a results file, one a line.
values() { grep -o "\b$2=[^ ]*" "$1" | cut -d= -f2; }
median() {
    sort -g | awk '{ v[NR] = $1 }
        END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2];
              else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
maximum() { sort -g | tail -1; }
# Lowest and highest of the runs, to judge a figure or a difference against.
spread() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s–%s", lo, hi }'; }
# pass or miss: $1 <op> $2
verdict() { awk -v a="$1" -v b="$2" -v op="$3" 'BEGIN {
    ok = (op == "<") ? a < b : (op == "<=") ? a <= b : 0; print (ok ? "pass" : "**miss**") }'; }
fmt() { awk -v v="$1" -v f="$2" 'BEGIN { printf f, v }'; }

echo "Measuring ($runs start-ups of each window, 3 idle holds of 15 s each way, 3 wait runs," \
    "2 x 5 complete updates); about 4 minutes." >&2

# Start-up: both programs alternately, after one unrecorded start of each to warm the caches;
# and the updater fitted to a 630-pixel-high work area (its form laid out smaller), beside its
# designed size.
"$build/bench/bench-shown" -- "$build/bench/bench-bare-window" >/dev/null 2>&1
"$build/bench/bench-shown" -- "$updater" >/dev/null 2>&1
for ((i = 0; i < runs; ++i)); do
    "$build/bench/bench-shown" -- "$build/bench/bench-bare-window" >>"$results/bare.txt" \
        2>>"$results/stderr.txt"
    "$build/bench/bench-shown" -- "$updater" >>"$results/start.txt" 2>>"$results/stderr.txt"
    xprop -root -format _NET_WORKAREA 32c -set _NET_WORKAREA 0,0,1280,630
    "$build/bench/bench-shown" -- "$updater" >>"$results/fitted.txt" 2>>"$results/stderr.txt"
    xprop -root -remove _NET_WORKAREA
done

# Idle: left alone after a settling time, with no device and with the simulated one plugged.
for ((i = 0; i < 3; ++i)); do
    "$build/bench/bench-shown" --settle 3 --hold 15 -- "$updater" >>"$results/idle.txt" \
        2>>"$results/stderr.txt"
    "$build/bench/bench-shown" --sim "$simulator" --settle 3 --hold 15 -- "$updater" \
        >>"$results/idle-plugged.txt" 2>>"$results/stderr.txt"
done

# The pause before an image and an idle identity capture.
for ((i = 0; i < 3; ++i)); do
    QT_QPA_PLATFORM=offscreen "$build/bench/bench-waits" >>"$results/waits.txt" \
        2>>"$results/stderr.txt"
done

# Complete updates, tracing off and on in turn when the updater has its logging categories.
tracing=no
if grep -rqs Q_LOGGING_CATEGORY "$root/ui" "$root/device" "$root/firmware"; then
    tracing=yes
fi
for ((i = 0; i < 5; ++i)); do
    "$build/bench/bench-update" 1 >>"$results/update.txt" 2>>"$results/stderr.txt"
    if [[ $tracing == yes ]]; then
        QT_LOGGING_RULES="virerora.*.debug=true" "$build/bench/bench-update" 1 \
            >>"$results/update-traced.txt" 2>>"$results/trace.txt"
    fi
    # As the program runs: the trace kept in memory and the history written.
    "$build/bench/bench-update" 1 --record >>"$results/update-recorded.txt" \
        2>>"$results/stderr.txt"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

bare=$(values "$results/bare.txt" shown_ms | median)
start=$(values "$results/start.txt" shown_ms | median)
ratio=$(awk -v a="$start" -v b="$bare" 'BEGIN { printf "%.2f", a / b }')
size=$(values "$results/start.txt" width | head -1)x$(values "$results/start.txt" height | head -1)
peak=$(cat <(values "$results/start.txt" peak_kib) <(values "$results/idle.txt" peak_kib) \
    <(values "$results/idle-plugged.txt" peak_kib) | maximum)
peak_mib=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
update_peak_mib=$(values "$results/update.txt" peak_kib | maximum |
    awk '{ printf "%.1f", $1 / 1024 }')
# ms per second is tenths of a percent of one core.
idle=$(values "$results/idle.txt" idle_sched_ms_per_s | median | awk '{ printf "%.3f", $1 / 10 }')
plugged=$(values "$results/idle-plugged.txt" idle_sched_ms_per_s | median |
    awk '{ printf "%.3f", $1 / 10 }')
wait_share() { grep "$1" "$results/waits.txt" | awk '{ print $(NF-4) }'; }
pause=$(wait_share "pause before an image" | median)
capture=$(wait_share "idle identity capture" | median)
update=$(values "$results/update.txt" update_s | median)
floor=$(values "$results/update.txt" floor_s | head -1)
over=$(values "$results/update.txt" over_ms | median)
share=$(values "$results/update.txt" cpu_percent | median)
bare_cpu=$(values "$results/bare.txt" shown_cpu_ms | median)
start_cpu=$(values "$results/start.txt" shown_cpu_ms | median)
fitted=$(values "$results/fitted.txt" shown_ms | median)
fitted_size=$(values "$results/fitted.txt" width | head -1)x$(values "$results/fitted.txt" height | head -1)
fitting=$(awk -v a="$fitted" -v b="$start" 'BEGIN { printf "%.1f", a - b }')

echo
echo "| Measure | Figure | Target | |"
echo "|---|---|---|---|"
echo "| Time to the window shown ($size), median of $runs | $(fmt "$start" "%.0f") ms," \
    "bare Qt window $(fmt "$bare" "%.0f") ms: ratio $ratio (processor time until shown:" \
    "$(fmt "$start_cpu" "%.0f") ms against $(fmt "$bare_cpu" "%.0f") ms) | ratio ≤ 1.3 |" \
    "$(verdict "$ratio" 1.3 "<=") |"
echo "| Time to the window shown fitted to a 630-pixel work area ($fitted_size), median of" \
    "$runs, in the same run | $(fmt "$fitted" "%.0f") ms, designed $(fmt "$start" "%.0f") ms:" \
    "$(fmt "$fitting" "%+.1f") ms | fitting adds ≤ 5 ms | $(verdict "$fitting" 5 "<=") |"
echo "| Peak memory (VmHWM) of virerora-updater, highest of its runs | $peak_mib MiB | < 40 MiB |" \
    "$(verdict "$peak_mib" 40 "<") |"
echo "| Peak memory through a complete update (bench-update process) | $update_peak_mib MiB |" \
    "< 40 MiB | $(verdict "$update_peak_mib" 40 "<") |"
percent() { values "$1" idle_sched_ms_per_s | awk '{ printf "%.3f\n", $1 / 10 }' | spread; }
echo "| Idle, no device (processor time per second) | $idle % of a core" \
    "($(percent "$results/idle.txt")) | < 0.2 % |" \
    "$(verdict "$idle" 0.2 "<") |"
echo "| Idle, simulated device plugged | $plugged % of a core" \
    "($(percent "$results/idle-plugged.txt")) | < 0.2 % |" \
    "$(verdict "$plugged" 0.2 "<") |"
echo "| Pause before an image | $pause % of a core ($(wait_share "pause before" | spread)) |" \
    "< 2 % | $(verdict "$pause" 2 "<") |"
echo "| Idle identity capture | $capture % of a core ($(wait_share "idle identity" | spread)) |" \
    "< 2 % | $(verdict "$capture" 2 "<") |"
echo "| Complete update, UPDATE press to start frame | $(fmt "$update" "%.3f") s, floor" \
    "$(fmt "$floor" "%.4f") s: $(fmt "$over" "%+.1f") ms | ≤ floor + 50 ms |" \
    "$(verdict "$over" 50 "<=") |"
echo "| Updater's processor share during the update | $(fmt "$share" "%.2f") % of a core |" \
    "< 2 % | $(verdict "$share" 2 "<") |"
if [[ $tracing == yes ]]; then
    traced=$(values "$results/update-traced.txt" update_s | median)
    traced_share=$(values "$results/update-traced.txt" cpu_percent | median)
    lines=$(($(wc -l <"$results/trace.txt") / 5))
    echo "| Complete update, tracing off | $(fmt "$update" "%.3f") s" \
        "($(values "$results/update.txt" update_s | spread)), $(fmt "$share" "%.2f") % of a core" \
        "($(values "$results/update.txt" cpu_percent | spread)) | | |"
    echo "| Complete update, tracing on (\`QT_LOGGING_RULES=\"virerora.*.debug=true\"\`," \
        "$lines trace lines a run) | $(fmt "$traced" "%.3f") s" \
        "($(values "$results/update-traced.txt" update_s | spread)), $(fmt "$traced_share" "%.2f")" \
        "% of a core ($(values "$results/update-traced.txt" cpu_percent | spread)) | | |"
else
    echo "| Complete update with tracing on vs off | not measurable yet: the updater has no" \
        "logging categories | | |"
fi
recorded=$(values "$results/update-recorded.txt" update_s | median)
recorded_share=$(values "$results/update-recorded.txt" cpu_percent | median)
echo "| Complete update, the run's record kept (the trace in memory, the history written), as" \
    "the program runs | $(fmt "$recorded" "%.3f") s" \
    "($(values "$results/update-recorded.txt" update_s | spread)), $(fmt "$recorded_share" "%.2f")" \
    "% of a core ($(values "$results/update-recorded.txt" cpu_percent | spread)) | | |"
echo
echo "Medians (lowest–highest run in brackets); load average $load_before before, $load_after after, on $(nproc) cores" \
    "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'))."
