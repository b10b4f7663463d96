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
manpage=share/man/man1/virerora-updater.1.gz
copyright=share/doc/virerora-updater/copyright
changelog=share/doc/virerora-updater/changelog.Debian.gz
overrides=share/lintian/overrides/virerora-updater
metainfo=share/metainfo/dk.zantro.virerora_updater.metainfo.xml
license=$(cd "$(dirname "$0")/.." && pwd)/LICENSE

# A new installed file belongs in this list once someone has decided it should ship.
expected=$(printf '%s\n' "$exe" "$rule" "$entry" "$icon" "$manpage" "$copyright" "$changelog" \
    "$overrides" "$metainfo" | sort)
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

# gzip -9n: no name or time in the header (reproducible), maximum compression flagged.
for file in "$manpage" "$changelog"; do
    header=$(od -An -tx1 -N9 "$root/$file" | tr -d ' \n')
    [[ $header == 1f8b08000000000002 ]] ||
        fail "$file is not compressed with gzip -9n (header $header)"
    gzip -t "$root/$file" || fail "$file is not a whole gzip stream"
done

# The manual page must render cleanly and list every option the program's --help lists.
command -v man >/dev/null || fail "man not found (Debian package man-db)"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -E UTF-8 -l -Tutf8 -Z "$root/$manpage" \
    2>&1 >/dev/null) || fail "man cannot render $manpage"
[[ -z $warnings ]] || fail "$manpage renders with warnings: $warnings"
page=$(MANWIDTH=200 man -l "$root/$manpage" 2>/dev/null)
grep -q '^NAME$' <<<"$page" && grep -q '^SYNOPSIS$' <<<"$page" ||
    fail "$manpage lacks NAME or SYNOPSIS"
grep -Eq '^ +virerora-updater - ' <<<"$page" || fail "$manpage: NAME is not 'virerora-updater - ...'"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/$exe" --help) || fail "$exe --help failed"
# The option column only: "  -h, --help   Show ..." gives -h and --help.
options=$(sed -n '/^Options:/,/^$/p' <<<"$help" | grep -E '^ +-' | sed -E 's/^ +//; s/  .*//' |
    tr ',' '\n' | awk '{ print $1 }' | sort -u)
[[ -n $options ]] || fail "$exe --help lists no options: $help"
options_section=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' <<<"$page")
for option in $options; do
    grep -Eq -- "(^|[ ,])$option([ ,]|$)" <<<"$options_section" ||
        fail "$manpage does not describe $option, which --help lists"
done

# The copyright file is machine-readable and carries the licence text of LICENSE word for word.
[[ $(head -n 1 "$root/$copyright") == \
    'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ]] ||
    fail "$copyright is not in the machine-readable format"
grep -qx 'Files: \*' "$root/$copyright" || fail "$copyright has no 'Files: *' paragraph"
grep -qx 'License: Expat' "$root/$copyright" || fail "$copyright does not name Expat (MIT)"
holder=$(sed -n 's/^Copyright (c) //p' "$license")
grep -qx "Copyright: $holder" "$root/$copyright" ||
    fail "$copyright does not name the holder of LICENSE, '$holder'"
licence_text=$(sed -n '/^Permission is hereby granted/,$p' "$license")
[[ -n $licence_text ]] || fail "$license holds no MIT permission text"
packaged_text=$(sed -n '/^License: Expat$/,/^$/p' "$root/$copyright" | tail -n +2 |
    sed 's/^ //; s/^\.$//')
[[ $packaged_text == "$licence_text" ]] ||
    fail "the licence text in $copyright differs from LICENSE: $(diff <(echo "$licence_text") \
        <(echo "$packaged_text") | head -n 5)"

# The newest changelog entry is for the version the program reports.
command -v dpkg-parsechangelog >/dev/null ||
    fail "dpkg-parsechangelog not found (Debian package dpkg-dev)"
entry_version=$(zcat "$root/$changelog" | dpkg-parsechangelog -l - -S Version) ||
    fail "$changelog does not parse"
program_version=$("$root/$exe" --version | awk 'NR == 1 { print $2 }')
[[ ${entry_version%-*} == "$program_version" ]] ||
    fail "$changelog is for $entry_version, the program reports $program_version"

# The software-centre metadata: AppStream's own validator with its warnings and infos counted as
# failures (pedantic notes are shown but pass), then what it cannot know about this package.
command -v appstreamcli >/dev/null || fail "appstreamcli not found (Debian package appstream)"
validation=$(LC_ALL=C.UTF-8 appstreamcli validate --no-net --strict --pedantic --no-color "$root/$metainfo" 2>&1) ||
    fail "appstreamcli rejects $metainfo:
$validation"
echo "check-tree: appstreamcli validate --no-net --strict --pedantic $(basename "$metainfo"):"
sed 's/^/  /' <<<"$validation"
metainfo_field() { xmllint --xpath "string(/component/$1)" "$root/$metainfo"; }
[[ $(metainfo_field id).metainfo.xml == "$(basename "$metainfo")" ]] ||
    fail "$metainfo is not named after its id '$(metainfo_field id)'"
[[ $(metainfo_field 'launchable[@type="desktop-id"]') == "$(basename "$entry")" ]] ||
    fail "$metainfo: the launchable does not name the installed $(basename "$entry")"
[[ $(metainfo_field 'provides/binary') == "$(basename "$exe")" ]] ||
    fail "$metainfo: provides/binary does not name the installed $(basename "$exe")"
# FTDI's default ids are shared by every FTDI cable; a software centre must not offer the
# updater for each of them, whatever a checker suggests.
[[ $(xmllint --xpath 'count(/component/provides/modalias)' "$root/$metainfo") == 0 ]] ||
    fail "$metainfo announces USB modaliases: every FTDI cable would match"
# Releases are listed newest first.
release_version=$(metainfo_field 'releases/release[1]/@version')
[[ $release_version == "$program_version" ]] ||
    fail "$metainfo: the release is $release_version, the program reports $program_version"
changelog_date=$(date -u -d "$(zcat "$root/$changelog" | dpkg-parsechangelog -l - -S Date)" +%F)
[[ $(metainfo_field 'releases/release[1]/@date') == "$changelog_date" ]] ||
    fail "$metainfo: the release date is not $changelog_date, the changelog's newest entry"

# Every override names this package and says why, on the comment line above it.
grep -Ev '^[[:space:]]*(#|$)' "$root/$overrides" | grep -qv '^virerora-updater: ' &&
    fail "$overrides has a line that does not start with 'virerora-updater: '"
awk '/^virerora-updater: / && previous !~ /^#/ { exit 1 } { previous = $0 }' "$root/$overrides" ||
    fail "$overrides has an override without a comment giving its reason"

echo "check-tree: $root holds the updater's nine files, and they fit together"
