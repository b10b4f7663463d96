#!/bin/busybox sh
# /init of the QEMU guest: USB stack as on a desktop (the kernel's FTDI serial driver bound to
# the chip, which the backend has to detach), then the guest updater, then power off.
# Kernel command line: serial_driver=no leaves ftdi_sio out, as on a machine where FTDI's
# library is installed and the serial driver kept off the chip; udevd=yes runs udev's daemon,
# as a desktop does, which the system's libusb needs to hear of a chip plugged in later;
# program=probe runs the measurement of FTDI's library in place of the updater, first with the
# serial driver bound, then without it, then with the system's libusb (and once more without
# udevd when it runs).
/bin/busybox mkdir -p /proc /sys /dev /tmp
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
up() { cut -d' ' -f1 /proc/uptime; }

echo "[init $(up)] kernel $(uname -r)"
option() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" /proc/cmdline; }
serial_driver=$(option serial_driver)
program=$(option program)
while read -r m; do
    [ "$m" != ftdi_sio ] || [ "$serial_driver" != no ] || continue
    insmod "/lib/modules/$m.ko" || echo "[init] insmod $m failed"
done </lib/modules/load-order

# Start with the chip plugged in and held by the kernel's driver, as on a desktop.
ports() { ls /dev/ttyUSB* 2>/dev/null || echo "no serial port"; }
chips() { grep -l '^0403$' /sys/bus/usb/devices/*/idVendor 2>/dev/null | wc -l; }
i=0
if [ "$serial_driver" = no ]; then
    while [ $i -lt 100 ] && [ "$(chips)" -eq 0 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    # A second chip may take a moment longer to enumerate.
    sleep 1
else
    while [ $i -lt 100 ] && ! ls /dev/ttyUSB* >/dev/null 2>&1; do
        sleep 0.1
        i=$((i + 1))
    done
fi
if [ "$(option udevd)" = yes ]; then
    mkdir -p /run/udev
    /udev/systemd-udevd --daemon --resolve-names=never || echo "[init] udevd failed"
    echo "[init $(up)] udevd: $(/udev/udevadm control --ping 2>&1 && echo running)"
fi
echo "[init $(up)] FTDI chips: $(chips)"
grep -l '^0403$' /sys/bus/usb/devices/*/idVendor 2>/dev/null | while read -r chip; do
    chip=${chip%/idVendor}
    echo "[init] chip ${chip##*/}: \"$(cat "$chip/product")\" serial \"$(cat "$chip/serial")\""
done
echo "[init $(up)] before the updater: $(ports)"

if [ "$program" = probe ]; then
    cd /tmp || poweroff -f
    echo "[init $(up)] probe with the serial driver bound"
    /virerora-d2xx-edge-probe libftd2xx.so bound
    rmmod ftdi_sio || echo "[init] rmmod ftdi_sio failed"
    echo "[init $(up)] probe without the serial driver: $(ports)"
    /virerora-d2xx-edge-probe libftd2xx.so main
    echo "[init $(up)] probe exit code $?"
    echo "[init $(up)] probe with the system's libusb loaded first, as in the updater"
    /virerora-d2xx-edge-probe libftd2xx.so replug
    echo "[init $(up)] probe exit code $?"
    if [ "$(option udevd)" = yes ]; then
        /udev/udevadm control --exit || echo "[init] udevd did not exit"
        echo "[init $(up)] probe with the system's libusb loaded first, no udevd"
        /virerora-d2xx-edge-probe libftd2xx.so replug system-libusb-no-udevd-
        echo "[init $(up)] probe exit code $?"
    fi
    poweroff -f
fi

# hold_tty=SECONDS: another program has the serial port open for that long, as a terminal
# program would, before and while the updater starts.
hold=$(option hold_tty)
if [ -n "$hold" ]; then
    echo "[init $(up)] port in sysfs: $(ls /sys/bus/usb/devices/*/ttyUSB0/tty/ttyUSB0/dev 2>&1)"
    # shellcheck disable=SC2016 # expanded by the holder's own shell
    sh -c 'exec 3</dev/ttyUSB0 || exit 1
        echo "[init $(cut -d" " -f1 /proc/uptime)] holder: process $$ has /dev/ttyUSB0 open"
        touch /tmp/held
        sleep "$1"
        exec 3<&-
        echo "[init $(cut -d" " -f1 /proc/uptime)] holder: process $$ closed /dev/ttyUSB0, exits"' \
        holder "$hold" &
    i=0
    while [ $i -lt 50 ] && [ ! -e /tmp/held ]; do
        sleep 0.1
        i=$((i + 1))
    done
fi

args=$(option guest_args | tr , ' ')
cd /tmp || poweroff -f
# runs=N: the pull campaign's updates one after another, each a program of its own as an owner
# starts it again. Each begins with the cable out, which the host sees to.
runs=$(option runs)
if [ -n "$runs" ]; then
    k=1
    while [ "$k" -le "$runs" ]; do
        echo "[init $(up)] run $k: waiting for the cable to be out"
        i=0
        while [ $i -lt 300 ] && [ "$(chips)" -gt 0 ]; do
            sleep 0.1
            i=$((i + 1))
        done
        echo "[init $(up)] run $k begins $args"
        # shellcheck disable=SC2086 # one word per option
        /virerora-guest-updater $args
        echo "[init $(up)] run $k exit code $?"
        k=$((k + 1))
    done
    poweroff -f
fi
echo "[init $(up)] starting the guest updater $args"
# shellcheck disable=SC2086 # one word per option
/virerora-guest-updater $args
echo "[init $(up)] guest updater exit code $?"
echo "[init $(up)] after the updater: $(ports)"
echo "[init] kernel's USB messages:"
dmesg | grep -iE 'usb|ftdi' | tail -n 25
poweroff -f
