#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine, headless and quiet, in a Wine prefix of the
# build tree's own, which the first run makes.
#
# Usage: scripts/wine-run.sh WINE PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
wine=$1
prefix=$2
shift 2

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs, no window system.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Wine keeps the host's QT_* variables from Windows programs and passes WINEQT_* in their place,
# so a test's QT_QPA_PLATFORM or QT_SCALE_FACTOR reaches the program under that name.
while IFS='=' read -r name _; do
    [[ $name == QT_* ]] && export "WINE$name=${!name}"
done < <(env)

# Tests start side by side; one makes the prefix while the others wait. The lock's descriptor
# is closed for Wine's own processes, or its long-lived server would hold the lock.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [[ ! -f "$prefix/system.reg" ]]; then
    "$wine" wineboot.exe --init >"$prefix.log" 2>&1 9>&- || {
        cat "$prefix.log" >&2
        exit 1
    }
    # The registry is written when the server ends; later runs start from a finished prefix.
    "$(dirname "$wine")/wineserver" -w 9>&- || true
fi
exec 9>&-

# Wine's server and its service processes outlive the program, holding the descriptors they
# were started with, and CTest waits for the test's output pipe to close. So they are started
# here without the caller's descriptors, and kept for a while for the next test.
wineserver=$(dirname "$wine")/wineserver
if [[ -x "$wineserver" ]]; then
    "$wineserver" -p30 </dev/null >/dev/null 2>&1 || true
fi
"$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true

exec "$wine" "$@"
