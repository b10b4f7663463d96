# shellcheck shell=bash
# The host's side of the pull campaign, sourced by run-scenario.sh once QEMU runs: for each run
# it draws the pull point from the seed, takes the cable out before the run, plugs it in when
# the owner connects it, pulls it at the drawn point, plugs it in again 1 to 3 s later, and
# takes it out when the owner removes it at step 7. Writes the draws to RUN_DIR/plan.txt and
# standard output, one line a run, so that a seed repeats them.
#
# Odd runs draw the pull in time, from the device's first byte of the run (the identity
# request) to 6.5 s later, past one second after the start frame. A moment drawn in time almost
# never lands inside an image, which crosses QEMU's chip in 10 to 30 ms, nor inside the identity
# request, which the device answers at once. Even runs draw it in bytes the device reads, which
# the simulator counts itself (pull-after): first one of the six stretches that carry bytes
# (identity request, main announcement, main image, display announcement, display image, start
# frame), then a byte within it, so that the short ones are reached too.
# The simulator takes its commands on descriptor 3.

# Every run's draws at once, from the seed: "MODE POINT UNIT REPLUG_MS" a line. awk's generator,
# as bash's RANDOM repeats itself in its low bits.
campaign_draws() { # runs, seed
    awk -v runs="$1" -v seed="$2" 'BEGIN {
        srand(seed)
        # The last byte of each stretch in the stream; the first begins at byte 1.
        split("16 32 47554 47570 71332 71348", ends, " ")
        for (k = 1; k <= runs; k++) {
            if (k % 2) {
                mode = "time"; unit = "ms"; point = int(rand() * 6500)
            } else {
                s = 1 + int(rand() * 6)
                first = s == 1 ? 1 : ends[s - 1] + 1
                mode = "bytes"; unit = "bytes"; point = first + int(rand() * (ends[s] - first + 1))
            }
            print mode, point, unit, 1000 + int(rand() * 2001)
        }
    }'
}

# True once QEMU has gone; the campaign then stops where it is.
campaign_qemu_gone() { ! kill -0 "$campaign_qemu" 2>/dev/null; }

# Polls TEST (a command) every 50 ms for at most LIMIT seconds; false when QEMU ended first.
campaign_await() { # limit, command...
    local limit=$1 i=0
    shift
    while ! "$@"; do
        campaign_qemu_gone && return 1
        i=$((i + 1))
        [[ $i -lt $((limit * 20)) ]] || return 1
        sleep 0.05
    done
}

# The console from line FROM on holds PATTERN.
campaign_console_has() { # from, pattern
    tail -n +"$1" "$campaign_run/console.log" 2>/dev/null | tr -d '\r' | grep -qE "$2"
}

# The simulator's log from byte OFFSET on holds PATTERN.
campaign_log_has() { # offset, pattern
    tail -c +"$(($1 + 1))" "$campaign_run/sim.log" 2>/dev/null | grep -qE "$2"
}

campaign_line_of() { # pattern
    { tr -d '\r' <"$campaign_run/console.log" | grep -nE "$1" || true; } | tail -n 1 | cut -d: -f1
}

campaign_sleep_ms() { sleep "$(awk -v ms="$1" 'BEGIN { printf "%.3f", ms / 1000 }')"; }

campaign_drive() { # run_dir, runs, seed, qemu_pid
    campaign_run=$1 campaign_qemu=$4
    local runs=$2 seed=$3 k=0 mode point unit replug from offset ended plan=$1/plan.txt
    local draws
    draws=$(campaign_draws "$runs" "$seed")
    echo "pull campaign: seed $seed, $runs runs" | tee "$plan"
    while read -r mode point unit replug <&4; do
        k=$((k + 1))
        echo "run $k: pull in $mode at $point $unit, replug after $replug ms" | tee -a "$plan"

        campaign_await 300 campaign_console_has 1 "run $k: waiting for the cable to be out" ||
            return 0
        echo unplug >&3
        from=$(campaign_line_of "run $k: waiting for the cable to be out")
        ended="\] run $k exit code"
        campaign_await 120 campaign_console_has "$from" "owner: connects the cable|$ended" ||
            return 0
        campaign_console_has "$from" "$ended" && continue
        offset=$(stat -c %s "$campaign_run/sim.log")
        echo "note run $k $mode $point $unit replug $replug ms" >&3
        if [[ $mode == bytes ]]; then echo "pull-after $point" >&3; else echo "pull-after 0" >&3; fi
        echo plug >&3

        if [[ $mode == time ]]; then
            # From the device's first byte of the run, the identity request.
            campaign_await 120 campaign_log_has "$offset" ' RX ' || return 0
            campaign_sleep_ms "$point"
            echo unplug >&3
        else
            campaign_await 120 campaign_log_has "$offset" 'EV cable pulled after' || true
        fi
        if campaign_log_has "$offset" 'EV unplugged'; then
            campaign_sleep_ms "$replug"
            echo plug >&3
        fi

        # The owner's later steps: the cable out at step 7, then FINISH ends the run.
        campaign_await 300 campaign_console_has "$from" "owner: removes the cable|$ended" ||
            return 0
        campaign_console_has "$from" "$ended" || echo unplug >&3
        campaign_await 300 campaign_console_has "$from" "$ended" || return 0
    done 4<<<"$draws"
}
