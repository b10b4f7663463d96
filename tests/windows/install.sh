#!/usr/bin/env bash
# The Windows installer on a fresh Wine prefix, as an owner meets it: a silent install puts the
# program into Program Files with a Start-menu entry and an entry in Apps & features; the
# installed program starts with nothing else on PATH, on Windows' own platform plugin and style,
# and shows its window; installing again replaces the installed copy; a silent uninstall leaves
# nothing of ours behind.
#
# Usage: tests/windows/install.sh WINE INSTALLER WORKDIR VERSION
# Needs Xvfb (xvfb-run) and xwininfo for the window when no DISPLAY is set.
set -uo pipefail
if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
wine=$1
installer=$2
work=$3
version=$4
source "$(dirname "$0")/installer-checks.sh"
# Runs a Windows program and waits for every process it left behind (an NSIS uninstaller
# copies itself to the temporary folder and returns at once; the copy does the work).
run() {
    "$wine" "$@" </dev/null
    local code=$?
    "$wineserver" -w
    return $code
}
reg_value() { # NAME: the value from our Uninstall key, or nothing
    "$wine" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

fresh_prefix

drive_c=$WINEPREFIX/drive_c
folder="$drive_c/Program Files/Virerora Updater"
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Virerora Updater'
deployed=(virerora-updater.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll
    libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll
    styles/qwindowsvistastyle.dll LICENSE.txt Uninstall.exe)

check_installed() {
    local expected actual
    expected=$(printf '%s\n' "${deployed[@]}" | sort)
    actual=$(cd "$folder" 2>/dev/null && find . ! -type d | sed 's|^\./||' | sort)
    check "the install folder holds the program, Qt, its plugins and the runtime, and no more" \
        test "$actual" = "$expected"
    [[ $actual == "$expected" ]] || diff <(echo "$expected") <(echo "$actual")
    check "no stand-in for FTDI's library was installed" \
        test -z "$(find "$folder" -iname 'ftd2xx*')"
    check "the Start menu has the program's entry" test -f "$menu/Virerora Updater.lnk"
    check "and the one that writes a support trace" \
        test -f "$menu/Virerora Updater (support trace).lnk"
    check "Apps & features lists it by name" test "$(reg_value DisplayName)" = "Virerora Updater"
    check "with its publisher" test "$(reg_value Publisher)" = "Zantro"
    check "and its version" test "$(reg_value DisplayVersion)" = "$version"
    check "and its uninstaller, run in place" test "$(reg_value UninstallString)" = \
        '"C:\Program Files\Virerora Updater\Uninstall.exe" _?=C:\Program Files\Virerora Updater'
}

echo "== silent install"
run "$installer" /S
check "the installer ends with 0" test $? -eq 0
check_installed

echo "== the installed program"
answer=$("$wine" "$folder/virerora-updater.exe" --version </dev/null 2>/dev/null | tr -d '\r' |
    head -n 1)
check "it answers --version with nothing else on PATH ($answer)" \
    test "$answer" = "virerora-updater $version"
# Started as from the Start menu, it shows its window; Qt says which plugins it loaded.
WINEQT_DEBUG_PLUGINS=1 WINEQT_FORCE_STDERR_LOGGING=1 \
    "$wine" "$folder/virerora-updater.exe" </dev/null >"$work/program.out" 2>"$work/program.err" &
shown=""
for _ in $(seq 60); do
    shown=$(xwininfo -root -tree 2>/dev/null | grep -o '"ZANTRO VIRERORA UPDATER[^"]*"' | head -1)
    [[ -n $shown ]] && break
    sleep 0.5
done
check "it shows its window ($shown)" test -n "$shown"
loaded() { grep -q "Program Files/Virerora Updater/$1\" loaded library" "$work/program.err"; }
check "on the windows platform plugin from its folder" loaded platforms/qwindows.dll
check "with the windowsvista style from its folder" loaded styles/qwindowsvistastyle.dll
"$wineserver" -k
"$wineserver" -w

echo "== installing again over it"
run "$installer" /S
check "the second installer ends with 0" test $? -eq 0
check_installed

# Started by hand from its folder, as an owner may: it works from a copy of itself.
echo "== silent uninstall"
run "$folder/Uninstall.exe" /S
check "the uninstaller ends with 0" test $? -eq 0
check "nothing of ours is left in Program Files" \
    test -z "$(find "$drive_c/Program Files" "$drive_c/Program Files (x86)" -maxdepth 1 -iname '*virerora*')"
check "nor in the Start menu" \
    test -z "$(find "$drive_c/ProgramData/Microsoft/Windows/Start Menu" "$drive_c/users" -iname '*virerora*')"
# reg ends with 1 for a key that is not there.
"$wine" reg query "$key" >/dev/null 2>&1
check "Apps & features no longer lists it" test $? -eq 1

checks_done
