# Sourced by the installer's scenarios (install.sh, installer-cases.sh), after they have set
# wine, installer and work from their arguments: a fresh prefix in WORK, and checks that are
# counted rather than stopping at the first.
wineserver=$(dirname "$wine")/wineserver
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH

failures=0
check() { # WHAT COMMAND...
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAIL: $what"
        failures=$((failures + 1))
    fi
}

# A fresh prefix, made once the installer is known to be there.
fresh_prefix() {
    if [[ ! -f $installer ]]; then
        echo "FAIL: no installer at $installer (the 'package' target makes it)"
        exit 1
    fi
    rm -rf "$work"
    mkdir -p "$work"
    trap '"$wineserver" -k 2>/dev/null' EXIT
    "$wine" wineboot.exe --init >"$work/wineboot.log" 2>&1
    "$wineserver" -w
}

# The scenario's exit: 0 when every check passed.
checks_done() {
    if [[ $failures -ne 0 ]]; then
        echo "$failures check(s) failed; the prefix stays in $WINEPREFIX"
        exit 1
    fi
    echo "all checks passed"
    exit 0
}
