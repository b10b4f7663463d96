#!/usr/bin/env bash
# Checks an installed copy of the updater's component: the files under the install prefix
# given, exactly these and nothing else, and that they fit together.
# Usage: packaging/check-tree.sh <install-prefix>
# Shared by check-package.sh (on the unpacked .deb) and the `cmake --install` test.
set -euo pipefail
export LC_ALL=C

fail() { echo "check-tree: FAIL: $*" >&2; exit 1; }

[[ $# -eq 1 ]] || { echo "usage: $0 <install-prefix>" >&2; exit 2; }
root=$1
[[ -d $root ]] || fail "no such directory: $root"

exe=bin/virerora-updater
rule=lib/udev/rules.d/60-virerora-ftdi.rules
entry=share/applications/virerora-updater.desktop
icon=share/icons/hicolor/scalable/apps/virerora-updater.svg

# A new installed file belongs in this list once someone has decided it should ship.
expected=$(printf '%s\n' "$exe" "$rule" "$entry" "$icon" | sort)
actual=$(cd "$root" && find . ! -type d | sed 's|^\./||' | sort)

if grep -q 'virerora-sim' <<<"$actual"; then
    fail "the simulator was installed: $(grep 'virerora-sim' <<<"$actual" | tr '\n' ' ')"
fi
missing=$(comm -23 <(echo "$expected") <(echo "$actual"))
extra=$(comm -13 <(echo "$expected") <(echo "$actual"))
[[ -z $missing ]] || fail "missing from $root: $(echo $missing)"
[[ -z $extra ]] || fail "not expected in $root: $(echo $extra)"

[[ -f $root/$exe && -x $root/$exe ]] || fail "$exe is not an executable file"
head -c 4 "$root/$exe" | grep -q 'ELF' || fail "$exe is not an ELF program"

# udev applies uaccess in 73-seat-late.rules; a tag added after it has no effect.
name=$(basename "$rule")
[[ $name < 73-seat-late.rules ]] || fail "$name does not sort before 73-seat-late.rules"
active=$(grep -Ev '^[[:space:]]*(#|$)' "$root/$rule" || true)
[[ -n $active ]] || fail "$rule has no rules"
for product in 6001 6010 6011 6014 6015; do
    line=$(grep -F "ATTR{idProduct}==\"$product\"" <<<"$active" || true)
    [[ $(grep -c . <<<"$line") -eq 1 ]] || fail "$rule needs exactly one line for 0403:$product"
    for key in 'SUBSYSTEM=="usb"' 'ENV{DEVTYPE}=="usb_device"' 'ATTR{idVendor}=="0403"' \
        'TAG+="uaccess"'; do
        [[ $line == *"$key"* ]] || fail "$rule: the line for 0403:$product lacks $key"
    done
done
[[ $(grep -c . <<<"$active") -eq 5 ]] || fail "$rule has rules beyond the five FTDI ids"

command -v desktop-file-validate >/dev/null ||
    fail "desktop-file-validate not found (Debian package desktop-file-utils)"
desktop-file-validate "$root/$entry" || fail "desktop-file-validate rejects $entry"
field() { sed -n "s/^$1=//p" "$root/$entry" | head -n 1; }
[[ $(field Exec) == "$(basename "$exe")" ]] ||
    fail "$entry: Exec=$(field Exec) is not the installed $(basename "$exe")"
[[ $(field Icon) == "$(basename "$icon" .svg)" ]] ||
    fail "$entry: Icon=$(field Icon) does not name the installed icon $(basename "$icon")"

command -v xmllint >/dev/null || fail "xmllint not found (Debian package libxml2-utils)"
xmllint --noout "$root/$icon" || fail "$icon is not well-formed XML"
[[ $(xmllint --xpath 'local-name(/*)' "$root/$icon") == svg ]] || fail "$icon is not an SVG image"

echo "check-tree: $root holds the updater's four files, and they fit together"
