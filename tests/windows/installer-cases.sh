#!/usr/bin/env bash
# The installer in the cases an owner meets beyond a first install, on a fresh Wine prefix:
# the uninstall entry as Apps & features and package managers read it; started again over an
# installed copy and cancelled on its welcome page, the copy stays; a newer installed version is
# not replaced by a silent install; a folder deleted by hand is installed over silently; neither
# the installer nor the uninstaller goes on while the program runs, and they change nothing; the
# quiet uninstall returns only when it is done and leaves nothing behind, no temporary copy
# either.
#
# Usage: tests/windows/installer-cases.sh WINE INSTALLER WORKDIR VERSION
# Needs Xvfb (xvfb-run) and xdotool when no DISPLAY is set. Exit 77: one of them is missing.
set -uo pipefail
if [[ -z ${DISPLAY:-} ]]; then
    command -v xvfb-run >/dev/null || { echo "no xvfb-run"; exit 77; }
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
command -v xdotool >/dev/null || { echo "no xdotool"; exit 77; }
wine=$1
installer=$2
work=$3
version=$4
source "$(dirname "$0")/installer-checks.sh"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Virerora Updater'
reg_line() { # NAME: "TYPE VALUE" from our Uninstall key, or nothing
    "$wine" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *\(REG_[A-Z_]*\) *\(.*\)$/\1 \2/p"
}
reg_value() { reg_line "$1" | cut -d' ' -f2-; }
has_key() { "$wine" reg query "$1" >/dev/null 2>&1; }

fresh_prefix

drive_c=$WINEPREFIX/drive_c
folder="$drive_c/Program Files/Virerora Updater"
windows_folder='C:\Program Files\Virerora Updater'
programs="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
temp=$(find "$drive_c/users" -maxdepth 2 -iname temp -type d | head -n 1)

installed() { [[ -f "$folder/virerora-updater.exe" && -f "$folder/Uninstall.exe" ]] && has_key "$key"; }
# Runs a command line as Windows runs the uninstall entry's strings: one line, not an argv
# (the uninstaller's "_?=" must reach it unquoted). A batch file waits for what it starts.
run_line() { # LINE
    printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$1" >"$drive_c/line.bat"
    "$wine" cmd.exe /c 'C:\line.bat' </dev/null
}
start_program() {
    "$wine" "$folder/virerora-updater.exe" </dev/null >/dev/null 2>&1 &
    for _ in $(seq 60); do
        xdotool search --onlyvisible --name 'ZANTRO VIRERORA UPDATER' >/dev/null 2>&1 && return 0
        sleep 0.5
    done
    return 1
}
stop_everything() {
    "$wineserver" -k
    "$wineserver" -w
}

echo "== a silent install: the uninstall entry"
"$wine" "$installer" /S </dev/null
check "the installer ends with 0" test $? -eq 0
"$wineserver" -w
check "the program is installed" installed
check "QuietUninstallString runs the uninstaller silently and in place" \
    test "$(reg_value QuietUninstallString)" = "\"$windows_folder\\Uninstall.exe\" /S _?=$windows_folder"
check "UninstallString runs it in place" \
    test "$(reg_value UninstallString)" = "\"$windows_folder\\Uninstall.exe\" _?=$windows_folder"
check "InstallLocation" test "$(reg_value InstallLocation)" = "$windows_folder"
check "URLInfoAbout" test "$(reg_value URLInfoAbout)" = "https://www.zantro.dk/"
check "NoModify is the number 1" test "$(reg_line NoModify)" = "REG_DWORD 0x1"
check "NoRepair is the number 1" test "$(reg_line NoRepair)" = "REG_DWORD 0x1"
estimated=$(reg_line EstimatedSize)
actual_kb=$(du -sk "$folder" | cut -f1)
estimated_kb=$((${estimated#REG_DWORD }))
check "EstimatedSize is a number near the folder's size ($estimated_kb KB, the folder $actual_kb KB)" \
    test "${estimated%% *}" = REG_DWORD -a $((estimated_kb * 10)) -gt $((actual_kb * 9)) \
    -a $((estimated_kb * 10)) -lt $((actual_kb * 11))
check "the Start menu has the program's entry, the one with a support trace, and no more" \
    test "$(cd "$programs" && find . -iname '*virerora*' | sort)" = \
    $'./Virerora Updater (support trace).lnk\n./Virerora Updater.lnk'
# A shortcut keeps its arguments in UTF-16.
check "the support trace's entry starts the program with --support-trace" \
    bash -c "tr -d '\\0' <'$programs/Virerora Updater (support trace).lnk' | grep -q -- --support-trace"
check "nothing in StartUp" test -z "$(find "$programs/StartUp" -type f 2>/dev/null)"
check "no key of the maker's beside the entry" bash -c "! '$wine' reg query 'HKLM\\Software\\Zantro' >/dev/null 2>&1"
for file in "$installer" "$folder/Uninstall.exe"; do
    details=$(strings -el "$file")
    check "$(basename "$file") carries file details with the maker and the version" \
        bash -c "grep -qx 'ProductVersion' <<<\"\$0\" && grep -qx '$version' <<<\"\$0\" && grep -q 'Zantro' <<<\"\$0\"" "$details"
done

echo "== started again over it and cancelled on its welcome page"
"$wine" "$installer" </dev/null >/dev/null 2>&1 &
installer_pid=$!
window=
for _ in $(seq 60); do
    window=$(xdotool search --onlyvisible --name "^Virerora Updater $version\$" 2>/dev/null | head -n 1)
    [[ -n $window ]] && break
    sleep 0.5
done
check "its first window is the welcome page, not a question" test -n "$window"
check "and the installed copy is still whole" installed
if [[ -n $window ]]; then
    xdotool windowfocus --sync "$window" key Escape
    sleep 1
    # "Are you sure you want to quit?": Yes is its default.
    question=$(xdotool search --onlyvisible --name "^Virerora Updater $version\$" 2>/dev/null |
        grep -vx "$window" | head -n 1)
    [[ -n $question ]] && xdotool windowfocus --sync "$question" key Return
fi
for _ in $(seq 40); do kill -0 $installer_pid 2>/dev/null || break; sleep 0.5; done
check "the cancelled installer has ended" bash -c "! kill -0 $installer_pid 2>/dev/null"
stop_everything
check "the copy installed before stays: program, entry and menu entry" \
    bash -c "[[ -f '$folder/virerora-updater.exe' && -f '$programs/Virerora Updater.lnk' ]]"
check "and its entry" installed

echo "== a newer version installed"
"$wine" reg add "$key" /v DisplayVersion /d 99.0.0 /f >/dev/null 2>&1
"$wine" "$installer" /S </dev/null
check "a silent install over it ends with 2" test $? -eq 2
"$wineserver" -w
check "and leaves it as it was" test "$(reg_value DisplayVersion)" = 99.0.0
check "with its files" installed
"$wine" reg add "$key" /v DisplayVersion /d "$version" /f >/dev/null 2>&1

echo "== the install folder deleted by hand"
rm -rf "$folder"
timeout 120 "$wine" "$installer" /S </dev/null
check "a silent install ends with 0, with no box in its way" test $? -eq 0
"$wineserver" -w
check "and installs" installed

echo "== installing or uninstalling while the program runs"
check "the program runs" start_program
"$wine" "$installer" /S </dev/null
check "a silent install over it ends with 2" test $? -eq 2
run_line "$(reg_value QuietUninstallString)"
code=$?
check "the quiet uninstall ends with 2 ($code)" test $code -eq 2
check "and has removed nothing" installed
check "nor the menu entry" test -f "$programs/Virerora Updater.lnk"
stop_everything

echo "== the quiet uninstall"
run_line "$(reg_value QuietUninstallString)"
code=$?
check "it ends with 0 ($code)" test $code -eq 0
# Before anything it left running has ended: only its own file may still be there.
check "when it returns, the entry is gone" bash -c "! '$wine' reg query '$key' >/dev/null 2>&1"
check "and the menu entries" \
    test -z "$(find "$programs" -iname '*virerora*')"
left=$(cd "$folder" 2>/dev/null && find . ! -type d | sed 's|^\./||')
check "and the program's files (left: ${left:-nothing})" test -z "$(grep -vx Uninstall.exe <<<"$left")"
"$wineserver" -w
check "a moment later, the folder too" test ! -e "$folder"
check "no copy of the uninstaller in the temporary folder" \
    test -z "$(find "$temp" -maxdepth 1 -iname '~nsu*' 2>/dev/null)"
check "no key of the maker's" bash -c "! '$wine' reg query 'HKLM\\Software\\Zantro' >/dev/null 2>&1"

checks_done
