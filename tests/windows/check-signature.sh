#!/usr/bin/env bash
# The signatures of a signed release, as Windows would check them: the installer, the program it
# installs, the uninstaller it writes (which exists only after an install, so the installer runs
# silently on a fresh Wine prefix) and the program in the portable zip each carry a SHA-256
# Authenticode signature that osslsigncode verifies up to the given CA; a copy of each with one
# byte changed fails on its digest.
#
# Usage: tests/windows/check-signature.sh OSSLSIGNCODE CA_FILE|"" PKCS12|"" WINE INSTALLER ZIP
#            WORKDIR
# Exit 0: passed; 1: failed; 77: the build is not signed (no PKCS12 configured).
set -uo pipefail
if [[ $# -ne 7 ]]; then
    echo "usage: $0 OSSLSIGNCODE CA_FILE|\"\" PKCS12|\"\" WINE INSTALLER ZIP WORKDIR" >&2
    exit 2
fi
tool=$1 ca=$2 pkcs12=$3 wine=$4 installer=$5 zip=$6 work=$7
if [[ -z $pkcs12 ]]; then
    echo "SKIP: no certificate configured (VIRERORA_SIGN_PKCS12): the build is unsigned"
    exit 77
fi
[[ -x $tool ]] || { echo "FAIL: no osslsigncode at '$tool'"; exit 1; }
ca_option=()
[[ -n $ca ]] && ca_option=(-CAfile "$ca")
wineserver=$(dirname "$(readlink -f "$wine")")/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work/zip" "$work/tampered"

verify() { # NAME FILE: osslsigncode's answer is kept in WORK/NAME.verify
    "$tool" verify "${ca_option[@]}" -in "$2" >"$work/$1.verify" 2>&1
}
signed() { # NAME FILE
    if [[ ! -f $2 ]]; then
        fail "$1: no file at $2"
        return
    fi
    if ! verify "$1" "$2"; then
        fail "$1: the signature does not verify ($work/$1.verify):"
        tail -n 15 "$work/$1.verify"
    elif ! grep -q '^Message digest algorithm *: SHA256' "$work/$1.verify"; then
        fail "$1: the signature's digest is not SHA-256"
    else
        echo "ok: $1 is signed, SHA-256, and verifies up to the CA"
    fi
    # One byte in the middle of what the signature covers, flipped in a copy.
    local copy=$work/tampered/$1.exe size offset byte
    cp "$2" "$copy"
    size=$(stat -c %s "$copy")
    offset=$((size / 2))
    byte=$(od -An -tu1 -j "$offset" -N1 "$copy" | tr -d ' ')
    printf "\\$(printf '%03o' $((byte ^ 0x5a)))" |
        dd of="$copy" bs=1 seek="$offset" conv=notrunc 2>/dev/null
    cmp -s "$2" "$copy" && { fail "$1: the copy was not changed"; return; }
    if verify "$1-tampered" "$copy"; then
        fail "$1: a copy with byte $offset changed still verifies"
    elif ! grep -q 'Calculated message digest.*MISMATCH' "$work/$1-tampered.verify"; then
        fail "$1: the changed copy fails, but not on its digest ($work/$1-tampered.verify)"
        tail -n 15 "$work/$1-tampered.verify"
    else
        echo "ok: a copy of $1 with byte $offset changed fails on its digest"
    fi
}

signed installer "$installer"

# The portable zip's program.
(cd "$work/zip" && cmake -E tar xf "$zip") || fail "the zip does not unpack"
signed portable-program "$(find "$work/zip" -name virerora-updater.exe | head -n 1)"

# The installed program and the uninstaller, from a silent install on a fresh prefix.
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
trap '"$wineserver" -k 2>/dev/null' EXIT
"$wine" wineboot.exe --init >"$work/wineboot.log" 2>&1 </dev/null
"$wineserver" -w
"$wine" "$installer" /S >"$work/install.log" 2>&1 </dev/null || fail "the silent install failed"
"$wineserver" -w
folder="$WINEPREFIX/drive_c/Program Files/Virerora Updater"
signed installed-program "$folder/virerora-updater.exe"
signed uninstaller "$folder/Uninstall.exe"

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed; osslsigncode's answers are in $work"
    exit 1
fi
echo "all checks passed"
