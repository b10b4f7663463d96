#!/usr/bin/env bash
# One update through a real USB stack: a Debian kernel under QEMU (TCG) runs the guest updater
# against QEMU's emulated FTDI chip, whose serial side is a socket to virerora-sim on the host.
# The simulator's log is the proof of what crossed the cable.
#
#   run-scenario.sh SCENARIO --guest EXE --sim EXE --check EXE --images FIRMWARE_DIR --work DIR
#                   [--ftd2xx LIBRARY | --ftd2xx-script SCRIPT BUILD_DIR] [--probe EXE]
#                   [--judge EXE --runs N [--seed S]]
#
# Scenarios over libftdi1 alone: complete, refused, unplug-main, busy. Over the backends as the
# installed program chooses them with FTDI's libftd2xx.so in the guest: d2xx-complete,
# d2xx-refused, d2xx-unplug-main (the kernel's serial driver kept off the chip), d2xx-ftdi-sio
# (the serial driver bound, which FTDI's library cannot open), d2xx-two-chips (a second chip
# with nothing on its far end), and d2xx-edges (the probe's measurement of FTDI's library,
# checked against d2xx-edges.expected).
# The pull campaign, pull (libftdi1 alone) and d2xx-pull (as the installed program chooses):
# N updates in one boot, the cable pulled in each at a point drawn from the seed
# (pull-campaign.sh), each run judged on its own by --judge (virerora-pull-judge). Without
# --seed the seed is drawn; either way it is printed, and --seed repeats the draws.
# The library comes from --ftd2xx, or from the script that fetches it for tests
# (scripts/ftd2xx-for-tests.sh BUILD_DIR prints its path last; 77 when it cannot be had).
#
# Exit 0: passed; 1: failed; 77: QEMU or FTDI's library cannot be had here (reason on one line).
# The kernel package is downloaded once (apt-get download) and cached under the work folder.
set -euo pipefail

scenario=$1
shift
while [[ $# -gt 0 ]]; do
    case $1 in
    --guest) guest=$2 ;;
    --sim) sim=$2 ;;
    --check) check=$2 ;;
    --images) images=$2 ;;
    --work) work=$2 ;;
    --ftd2xx) ftd2xx=$2 ;;
    --ftd2xx-script)
        ftd2xx_script=$2
        ftd2xx_build=$3
        shift
        ;;
    --probe) probe=$2 ;;
    --judge) judge=$2 ;;
    --runs) runs=$2 ;;
    --seed) seed=$2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
here=$(cd "$(dirname "$0")" && pwd)
source_root=$(cd "$here/../.." && pwd)
t_start=$EPOCHREALTIME

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

# Guest modules in load order: USB core and xHCI (modules in Debian's kernel), then the serial
# driver a desktop binds to the chip.
modules=(common/usb-common core/usbcore host/xhci-hcd host/xhci-pci serial/usbserial
    serial/ftdi_sio)

# The D2XX scenarios judge what their libftdi1 namesakes judge (base), over FTDI's library.
base=${scenario#d2xx-}
d2xx=false
[[ $base == "$scenario" ]] || d2xx=true
serial_driver=yes
case $scenario in
d2xx-complete | d2xx-refused | d2xx-unplug-main | d2xx-two-chips | d2xx-pull) serial_driver=no ;;
esac
# The D2XX scenarios run udev's daemon, as a desktop does: the system's libusb, which FTDI's
# library runs on in the updater's process, learns of a chip plugged in later only from it.
udevd=no
! $d2xx || udevd=yes
case $scenario in
complete | d2xx-complete | d2xx-ftdi-sio) sim_options=(--flash-seconds 0.5) guest_args=--watchdog,120 ;;
refused | d2xx-refused | d2xx-two-chips) sim_options=(--model 5530) guest_args=--watchdog,60 ;;
# The guest waits for the cable to come back, which this script plugs in again.
unplug-main | d2xx-unplug-main)
    sim_options=(--fault unplug-main) guest_args=--watchdog,120,--await-replug
    ;;
# The probe pulls and plugs through this script; the device answers the identity request.
d2xx-edges) sim_options=() guest_args= ;;
# A process in the guest holds /dev/ttyUSB0 for a while. A device of another model keeps the run
# to the identity exchange, so the simulator's log must hold that exchange and nothing else.
busy) sim_options=(--model 5530) guest_args=--watchdog,90 hold_seconds=8 ;;
# Each run a program of its own, the owner of PullOwner.h with a flash wait of 6 s in place of
# 43 s: the latest replug (3 s after a pull 1 s after the start frame) still falls inside it.
pull | d2xx-pull)
    sim_options=(--flash-seconds 0.5) guest_args=--watchdog,150,--pull-owner,6
    [[ -x ${judge:-} ]] || fail "$scenario needs --judge"
    runs=${runs:-12}
    seed=${seed:-$(od -An -N2 -tu2 /dev/urandom | tr -d ' ')}
    ;;
*) echo "unknown scenario $scenario" >&2; exit 2 ;;
esac
$d2xx && [[ $scenario != d2xx-edges ]] && guest_args+=,--chosen
kernel_args="console=ttyS0 quiet panic=-1 guest_args=$guest_args serial_driver=$serial_driver"
[[ -z ${hold_seconds:-} ]] || kernel_args+=" hold_tty=$hold_seconds"
[[ $scenario != d2xx-edges ]] || kernel_args+=" program=probe"
[[ $udevd != yes ]] || kernel_args+=" udevd=yes"
[[ $base != pull ]] || kernel_args+=" runs=$runs"
# QEMU's chip names itself "QEMU USB SERIAL" whatever its options; only its serial number is
# ours to choose, and a long one shows how FTDI's library fills a caller's buffer.
long_serial=VIRERORA0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz
chip_options=
[[ $scenario != d2xx-edges ]] || chip_options=,serial=$long_serial
# A second chip, its serial side wired to nothing. QEMU plugs a usb-serial in only while its
# character device counts as open, which a null one never does; a file one always does.
# FTDI's library lists the chip the kernel numbered last as device 0, the one the updater
# opens: the simulator's chip goes on the second port so that it is that one.
chip_port=1
second_chip=()
if [[ $scenario == d2xx-two-chips ]]; then
    chip_port=2
    second_chip=(-chardev "file,id=spare,path=/dev/null"
        -device "usb-serial,chardev=spare,bus=xhci.0,port=1")
fi

# --- FTDI's library, for the D2XX scenarios ---------------------------------------------------
if $d2xx && [[ -z ${ftd2xx:-} ]]; then
    [[ -n ${ftd2xx_script:-} ]] || fail "a D2XX scenario needs --ftd2xx or --ftd2xx-script"
    [[ -x $ftd2xx_script ]] || skip "no $ftd2xx_script to fetch FTDI's library with"
    fetch_rc=0
    fetched=$("$ftd2xx_script" "$ftd2xx_build") || fetch_rc=$?
    [[ $fetch_rc -ne 77 ]] || skip "FTDI's library cannot be had: $(tail -n 1 <<<"$fetched")"
    [[ $fetch_rc -eq 0 ]] || fail "$ftd2xx_script ended with $fetch_rc: $fetched"
    ftd2xx=$(tail -n 1 <<<"$fetched")
fi
if $d2xx; then
    [[ -f $ftd2xx ]] || fail "no FTDI library at $ftd2xx"
    [[ $scenario != d2xx-edges || -x ${probe:-} ]] || fail "d2xx-edges needs --probe"
fi
# A serial number the simulator would not report by default, so the guest must have read it.
serial=2345

# --- QEMU and busybox, installed where missing (as root: CI) ---------------------------------
if ! command -v qemu-system-x86_64 >/dev/null || [[ ! -x /bin/busybox ]]; then
    packages=(qemu-system-x86)
    [[ -x /bin/busybox ]] || packages+=(busybox-static)
    [[ $(id -u) -ne 0 ]] || "$source_root/scripts/install-deps.sh" "${packages[@]}" >&2 || true
    command -v qemu-system-x86_64 >/dev/null ||
        skip "no qemu-system-x86_64 (scripts/install-deps.sh ${packages[*]})"
    [[ -x /bin/busybox ]] || fail "no /bin/busybox for the guest (package busybox-static)"
fi

# --- the Debian kernel, unpacked (not installed) and cached ---------------------------------
cache=$work/kernel
mkdir -p "$cache"
resolve_kernel() {
    apt-cache depends linux-image-amd64 2>/dev/null |
        awk '/Depends: linux-image-[0-9]/ { print $2; exit }'
}
kpkg=$(resolve_kernel || true)
if [[ -z $kpkg && $(id -u) -eq 0 ]]; then
    apt-get update -qq >&2 || true
    kpkg=$(resolve_kernel || true)
fi
if [[ -z $kpkg ]]; then
    # Offline with a cache from an earlier run: use what is there.
    kpkg=$(cat "$cache/package" 2>/dev/null || true)
    [[ -n $kpkg ]] || skip "no Debian kernel package to be had (apt-cache knows no linux-image-amd64)"
fi
kver=${kpkg#linux-image-}
kdir=$cache/$kver
if [[ ! -f $kdir/complete ]]; then
    rm -rf "$kdir" && mkdir -p "$kdir"
    if ! ls "$cache/${kpkg}"_*.deb >/dev/null 2>&1; then
        rm -f "$cache"/linux-image-*.deb
        (cd "$cache" && apt-get download "$kpkg" >&2) || skip "cannot download $kpkg"
    fi
    members=("./boot/vmlinuz-$kver")
    for m in "${modules[@]}"; do members+=("./lib/modules/$kver/kernel/drivers/usb/$m.ko"); done
    dpkg-deb --fsys-tarfile "$cache/${kpkg}"_*.deb | tar -x -C "$kdir" "${members[@]}"
    echo "$kpkg" >"$cache/package"
    touch "$kdir/complete"
fi
kernel=$kdir/boot/vmlinuz-$kver

# --- udev's daemon, unpacked from Debian's package (not installed) and cached ----------------
if [[ $udevd == yes ]]; then
    ucache=$work/udev
    mkdir -p "$ucache"
    if [[ ! -f $ucache/complete ]]; then
        rm -rf "$ucache/root"
        if ! ls "$ucache"/udev_*.deb >/dev/null 2>&1; then
            (cd "$ucache" && apt-get download udev >&2) || skip "cannot download udev"
        fi
        debs=("$ucache"/udev_*.deb)
        dpkg-deb -x "${debs[-1]}" "$ucache/root"
        touch "$ucache/complete"
    fi
    udevadm=$ucache/root/bin/udevadm
    [[ -x $udevadm ]] || fail "no bin/udevadm in Debian's udev package"
fi

# --- initramfs: busybox, modules, the guest updater and its shared libraries ----------------
run=$work/$scenario
rm -rf "$run"
mkdir -p "$run/root"/{bin,lib/modules,lib/x86_64-linux-gnu,lib64,proc,sys,dev,tmp}
root=$run/root
copy_libraries() {
    local lib
    for lib in $(ldd "$1" 2>/dev/null | awk '/=>/ { print $3 } /ld-linux/ { print $1 }'); do
        case $lib in
        /lib64/*) cp -L "$lib" "$root/lib64/" ;;
        *) cp -L "$lib" "$root/lib/x86_64-linux-gnu/" ;;
        esac
    done
}
cp /bin/busybox "$root/bin/busybox"
copy_libraries /bin/busybox # nothing for busybox-static
cp "$here/guest-init.sh" "$root/init"
chmod +x "$root/init"
strip -o "$root/virerora-guest-updater" "$guest"
copy_libraries "$guest"
if $d2xx; then
    # Where the installed program's loader finds it by name, as on an owner's machine.
    cp -L "$ftd2xx" "$root/lib/x86_64-linux-gnu/libftd2xx.so"
    copy_libraries "$ftd2xx"
fi
if [[ $scenario == d2xx-edges ]]; then
    strip -o "$root/virerora-d2xx-edge-probe" "$probe"
    copy_libraries "$probe"
fi
if [[ $udevd == yes ]]; then
    # udevadm is the daemon too when called by that name.
    mkdir -p "$root/udev"
    cp "$udevadm" "$root/udev/udevadm"
    ln -s udevadm "$root/udev/systemd-udevd"
    copy_libraries "$udevadm"
fi
for m in "${modules[@]}"; do
    cp "$kdir/lib/modules/$kver/kernel/drivers/usb/$m.ko" "$root/lib/modules/"
    basename "$m" >>"$root/lib/modules/load-order"
done
(cd "$root" && find . | /bin/busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$run/initramfs.gz"
t_prepared=$EPOCHREALTIME

# --- simulator (the socket's listening end) and QEMU (its client) ---------------------------
# Socket paths are short; the build tree may be deep.
sockdir=$(mktemp -d /tmp/virerora-qemu.XXXXXX)
sock=$sockdir/cable
sim_pid=
qemu_pid=
cleanup() {
    [[ -z $qemu_pid ]] || kill "$qemu_pid" 2>/dev/null || true
    if [[ -n $sim_pid ]]; then
        { echo quit >&3; } 2>/dev/null
        exec 3>&-
        for _ in $(seq 50); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
        kill "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$sockdir"
    return 0
}
trap cleanup EXIT

# Headless, the simulator quits when its standard input ends; a pipe held open here keeps it
# running and takes its commands.
mkfifo "$sockdir/in"
"$sim" --headless --auto --socket "$sock" --log "$run/sim.log" --serial $serial \
    "${sim_options[@]}" <"$sockdir/in" >"$run/sim.out" 2>&1 &
sim_pid=$!
exec 3>"$sockdir/in"
for _ in $(seq 100); do
    grep -q '^ready' "$run/sim.out" 2>/dev/null && break
    kill -0 "$sim_pid" 2>/dev/null || fail "virerora-sim did not start: $(cat "$run/sim.out")"
    sleep 0.1
done
grep -q '^ready' "$run/sim.out" || fail "virerora-sim is not ready after 10 s"

# reconnect=1: after the simulator's cable comes out and goes back in, QEMU dials again, and
# the guest sees the chip unplugged and plugged in again.
qemu_limit=300
[[ $base != pull ]] || qemu_limit=$((120 + 60 * runs))
timeout --kill-after=5 "$qemu_limit" qemu-system-x86_64 -accel tcg -machine q35 -m 512 -smp 1 \
    -nodefaults -no-user-config -display none -no-reboot \
    -kernel "$kernel" -initrd "$run/initramfs.gz" \
    -append "$kernel_args" \
    -serial "file:$run/console.log" \
    -device qemu-xhci,id=xhci \
    -chardev "socket,id=cable,path=$sock,reconnect=1" \
    -device "usb-serial,chardev=cable,bus=xhci.0,port=$chip_port$chip_options" "${second_chip[@]}" \
    3>&- >"$run/qemu.out" 2>&1 &
qemu_pid=$!

if [[ $scenario == d2xx-edges ]]; then
    # The probe asks for the pull and the replug on its console, one after the other, in each
    # of its three runs that pull.
    for round in 1 2 3; do
        for request in "pull the cable" "plug the cable"; do
            while kill -0 "$qemu_pid" 2>/dev/null &&
                [[ $(grep -c "probe: $request" "$run/console.log" 2>/dev/null) -lt $round ]]; do
                sleep 0.2
            done
            [[ $request == "pull the cable" ]] && echo unplug >&3 || echo plug >&3
        done
    done
fi
if [[ $base == pull ]]; then
    # shellcheck source=tests/qemu/pull-campaign.sh
    source "$here/pull-campaign.sh"
    campaign_drive "$run" "$runs" "$seed" "$qemu_pid"
fi
if [[ $base == unplug-main ]]; then
    # Plug the cable in again once the device pulled it.
    while kill -0 "$qemu_pid" 2>/dev/null && ! grep -q ' EV unplugged' "$run/sim.log"; do
        sleep 0.2
    done
    sleep 1
    echo plug >&3
fi
qemu_rc=0
wait "$qemu_pid" || qemu_rc=$?
qemu_pid=
t_end=$EPOCHREALTIME
if [[ $base == complete || $base == ftdi-sio ]]; then
    # The device flashes on after the guest has gone; its end is in the log.
    for _ in $(seq 50); do grep -q ' EV flashed' "$run/sim.log" && break; sleep 0.1; done
fi
cleanup
trap - EXIT
sim_pid=

# The guest's serial console ends its lines with CR LF.
console=$run/console.txt
tr -d '\r' <"$run/console.log" >"$console"
echo "--- guest console ($console)"
if [[ $base == pull ]]; then
    grep -E '\] run [0-9]+ |owner:|outcome:|identity|monitor: (connected|device gone)|watchdog' \
        "$console" || true
else
    grep -E '^\[(init|guest)|^(edge|probe:)' "$console" || true
fi
echo "--- checks"
failures=0
ok() { echo "ok: $*"; }
bad() { echo "FAIL: $*"; failures=$((failures + 1)); }
judge() { # what, command...
    local what=$1
    shift
    if "$@"; then ok "$what"; else bad "$what"; fi
}
expect_line() { # pattern, what
    if grep -qE "$1" "$console"; then ok "$2"; else bad "$2"; fi
}
refuse_line() {
    if grep -qE "$1" "$console"; then bad "$2"; else ok "$2"; fi
}
judge "QEMU exited on its own (exit code $qemu_rc; 124: killed after $qemu_limit s)" test "$qemu_rc" -eq 0
[[ $udevd != yes ]] || expect_line '^\[init [0-9.]+\] udevd: running$' "udev's daemon runs in the guest"
if [[ $scenario == d2xx-edges ]]; then
    # Each edge the probe measured must answer as d2xx-edges.expected says: a library that
    # behaves otherwise fails here, naming the edge.
    expect_line '^probe: done$' "the probe ran to its end"
    while IFS=$'\t' read -r edge pattern; do
        [[ -n $edge && $edge != \#* ]] || continue
        line=$(grep -m 1 "^edge $edge " "$console" || true)
        if [[ -n $line ]] && grep -qE "^edge $edge $pattern" <<<"$line"; then
            ok "$edge: ${line#edge "$edge" }"
        else
            bad "$edge: expected /$pattern/, measured '${line#edge "$edge" }'"
        fi
    done <"$here/d2xx-edges.expected"
    echo "--- $scenario: wall time $(seconds "$t_start" "$EPOCHREALTIME") s, kernel $kver"
    [[ $failures -eq 0 ]] || { echo "--- $failures check(s) failed; console: $console"; exit 1; }
    echo "--- $scenario passed"
    exit 0
fi
if [[ $base == pull ]]; then
    # Every run judged on its own from its stretch of the simulator's log and of the console.
    "$judge" "$run/sim.log" "$console" "$run/plan.txt" "$images/main.bin" "$images/display.bin" \
        >"$run/judge.out" || failures=$((failures + 1))
    cat "$run/judge.out"
    echo "--- $scenario: seed $seed, $runs runs, wall time $(seconds "$t_start" "$EPOCHREALTIME") s"
    [[ $failures -eq 0 ]] || { echo "--- $failures check(s) failed; simulator log: $run/sim.log"; exit 1; }
    echo "--- $scenario passed"
    exit 0
fi
expect_line '\] done, exit code 0$' "the guest updater finished with exit code 0"
refuse_line '\] watchdog:' "the guest's watchdog did not fire"
if [[ $serial_driver == yes ]]; then
    expect_line '\] before the updater: /dev/ttyUSB0$' \
        "the kernel's serial driver held the chip at start"
    expect_line '\] after the updater: /dev/ttyUSB' \
        "the kernel's serial driver has the chip back at the end"
else
    expect_line '\] before the updater: no serial port$' "no serial driver held the chip"
fi
if [[ $scenario != busy ]]; then
    expect_line '\] start-up: open status 0$' "the start-up probe opened the chip"
fi
expect_line '\] monitor: connected at tick' "the presence monitor connected"
expect_line 'description status 0 "' "the monitor read the device's description"
if $d2xx; then
    expect_line '\] USB backend: ftd2xx\+libftdi1$' \
        "the installed program's choice: FTDI's library first, libftdi1 behind it"
    expect_line 'description status 0 "QEMU USB SERIAL"$' "the description is the chip's product string"
    if [[ $scenario == d2xx-ftdi-sio ]]; then
        # FTDI's library cannot open a chip the serial driver holds; libftdi1 detaches it.
        expect_line '\] USB backend: libftdi1 serves the device; ftd2xx could not open it \(status 3\)' \
            "libftdi1 served the device, after FTDI's library answered status 3"
        refuse_line '\] USB backend: ftd2xx serves the device' "FTDI's library never served the device"
    else
        expect_line '\] USB backend: ftd2xx serves the device$' "FTDI's library served the device"
        refuse_line '\] USB backend: libftdi1 serves the device' "libftdi1 never served the device"
        if [[ $base == unplug-main ]]; then
            # In the updater's process FTDI's library runs on the system's libusb, loaded first
            # for libftdi1, which hears of the replugged chip from udev's daemon. The backend
            # is logged when it changes: none logged after the pull, and the monitor connected,
            # means FTDI's library opened the chip again.
            after_pull=$(sed -n '/monitor: device gone/,$p' "$console")
            if grep -q 'monitor: connected' <<<"$after_pull" &&
                ! grep -q 'USB backend: ' <<<"$after_pull"; then
                ok "after the replug FTDI's library serves the device again"
            else
                bad "after the replug FTDI's library serves the device again:" \
                    "$(grep -o 'USB backend: .*' <<<"$after_pull" || echo "the monitor did not connect")"
            fi
        fi
    fi
fi

case $base in
complete | ftdi-sio)
    expect_line "\] identity: model 4410 serial $serial main 1.40 display 2.00 firmware 1.03$" \
        "the guest shows the device's identity"
    expect_line '\] verdict: compatible$' "the guest judges the device compatible"
    expect_line '\] sent: 71280 Bytes$' "the guest shows 71280 Bytes sent"
    refuse_line 'error box' "no error box"
    "$check" complete "$run/sim.log" "$images/main.bin" "$images/display.bin" >"$run/check.out" ||
        failures=$((failures + 1))
    ;;
refused | two-chips)
    expect_line "\] identity: model 5530 serial $serial main 1.40 display 2.00 firmware 1.03$" \
        "the guest shows the device's identity"
    expect_line '\] verdict: wrong model$' "the guest refuses the device for its model"
    refuse_line 'progress:|sent:|transfer failed' "the guest sends no image"
    if [[ $base == two-chips ]]; then
        expect_line '\] hint: 2 USB serial adapters are plugged in' "the several-adapters hint"
        expect_line 'connected; 2 device\(s\) listed: 0 "QEMU USB SERIAL", 1 "QEMU USB SERIAL"$' \
            "the trace holds both descriptions FTDI's library read"
    fi
    "$check" refused "$run/sim.log" "$images/main.bin" "$images/display.bin" >"$run/check.out" ||
        failures=$((failures + 1))
    ;;
unplug-main)
    expect_line '\] verdict: compatible$' "the guest judges the device compatible"
    expect_line '\] error box: FT_Write - General IO Error\.\.\.$' \
        "the failed write shows the window's error box"
    total=$(sed -n 's/.*\] transfer failed: \([0-9]*\) Bytes$/\1/p' "$console")
    judge "the guest shows the transfer failed after ${total:-?} Bytes" test -n "$total"
    refuse_line '\] sent:' "the guest does not claim a complete transfer"
    # The first write that falls short, a command frame as much as an image piece, ends it all.
    writes_after_short=$(awk '/\] write: / { if (short) n++; if ($4 < $6) short = 1 }
        END { print short ? n + 0 : -1 }' "$console")
    judge "the transfer stopped at the first short write" test "$writes_after_short" -eq 0
    # The monitor sees the unplug as a failing queue query, and the re-plugged chip through a
    # fresh libusb context.
    if sed -n '/transfer failed/,$p' "$console" | grep -q 'monitor: device gone' &&
        sed -n '/monitor: device gone/,$p' "$console" | grep -q 'monitor: connected'; then
        ok "the monitor saw the cable go and come back"
    else
        bad "the monitor saw the cable go and come back"
    fi
    "$check" unplug-main "$run/sim.log" "$images/main.bin" "$images/display.bin" ${total:+"$total"} \
        >"$run/check.out" || failures=$((failures + 1))
    ;;
busy)
    # Line numbers in the console, which interleaves the guest updater with init's holder.
    first_line() { { grep -nE "$1" "$console" || true; } | head -n 1 | cut -d: -f1; }
    before() { [[ -n $1 && -n $2 && $1 -lt $2 ]]; }
    starts() { [[ -n $2 && $1 == "$2"* ]]; } # text, prefix
    held=$(first_line '\] holder: process [0-9]+ has /dev/ttyUSB0 open$')
    hint=$(first_line 'open status 3, open problem: busy: /dev/ttyUSB0 .*is open in process [0-9]+ \(')
    released=$(first_line '\] holder: process [0-9]+ closed /dev/ttyUSB0, exits$')
    connected=$(first_line '\] monitor: connected at tick')
    judge "the holder had the port before the updater started" test -n "$held"
    judge "the busy hint, naming the port and its holder, came before the connect" \
        before "$hint" "$connected"
    judge "the holder let go before the monitor connected" before "$released" "$connected"
    refuse_line 'open problem: (failed|no permission)' "no other open problem"
    # Nothing crossed the cable while the port was held: the device's first read is the
    # identity request's lead-in.
    first_rx=$(awk '$2 == "RX" { print $4; exit }' "$run/sim.log")
    identity_hex=788700ff00000000788709f600000000
    judge "the simulator's first read (${first_rx:-none}) is the identity exchange" \
        starts "$identity_hex" "$first_rx"
    expect_line "\] identity: model 5530 serial $serial main 1.40 display 2.00 firmware 1.03$" \
        "the guest shows the device's identity"
    expect_line '\] verdict: wrong model$' "the guest judges the device by its identity"
    "$check" refused "$run/sim.log" "$images/main.bin" "$images/display.bin" >"$run/check.out" ||
        failures=$((failures + 1))
    ;;
esac
grep -v '^measured:' "$run/check.out" || true

echo "--- $scenario: wall time $(seconds "$t_start" "$EPOCHREALTIME") s (prepare" \
    "$(seconds "$t_start" "$t_prepared") s, simulator and QEMU $(seconds "$t_prepared" "$t_end") s)," \
    "kernel $kver"
grep '^measured:' "$run/check.out" || true
grep -o 'link: .*' "$console" || true
if [[ $failures -gt 0 ]]; then
    echo "--- $failures check(s) failed; simulator log: $run/sim.log, QEMU: $run/qemu.out"
    exit 1
fi
echo "--- $scenario passed"
