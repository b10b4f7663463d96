#!/bin/busybox sh
# /init of the QEMU guest: USB stack as on a desktop (the kernel's FTDI serial driver bound to
# the chip, which the backend has to detach), then the guest updater, then power off.
/bin/busybox mkdir -p /proc /sys /dev /tmp
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
up() { cut -d' ' -f1 /proc/uptime; }

echo "[init $(up)] kernel $(uname -r)"
while read -r m; do
    insmod "/lib/modules/$m.ko" || echo "[init] insmod $m failed"
done </lib/modules/load-order

# Start with the chip plugged in and held by the kernel's driver, as on a desktop.
ports() { ls /dev/ttyUSB* 2>/dev/null || echo "no serial port"; }
i=0
while [ $i -lt 100 ] && ! ls /dev/ttyUSB* >/dev/null 2>&1; do
    sleep 0.1
    i=$((i + 1))
done
echo "[init $(up)] before the updater: $(ports)"

# hold_tty=SECONDS: another program has the serial port open for that long, as a terminal
# program would, before and while the updater starts.
hold=$(sed -n 's/.*hold_tty=\([0-9]*\).*/\1/p' /proc/cmdline)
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

args=$(sed -n 's/.*guest_args=\([^ ]*\).*/\1/p' /proc/cmdline | tr , ' ')
cd /tmp || poweroff -f
echo "[init $(up)] starting the guest updater $args"
# shellcheck disable=SC2086 # one word per option
/virerora-guest-updater $args
echo "[init $(up)] guest updater exit code $?"
echo "[init $(up)] after the updater: $(ports)"
echo "[init] kernel's USB messages:"
dmesg | grep -iE 'usb|ftdi' | tail -n 25
poweroff -f
