#!/usr/bin/env bash
# What CI runs besides the normal suite: the unit and end-to-end tests under AddressSanitizer
# and UndefinedBehaviorSanitizer, each fuzz target for a bounded number of executions, and the
# Windows cross builds: everything below the window with its tests under Wine, and the whole
# program with the window's tests, the installer and the portable zip under Wine, signed with a
# throwaway certificate.
# Any sanitizer report, failed test, crash or failed fuzz check makes it exit non-zero.
#
# And the release's downloads built twice under varied conditions: they must be the same bytes.
#
# Usage: scripts/ci-extra.sh [asan] [fuzz] [windows] [reproducible]    (all when none is named)
#   FUZZ_RUNS   executions per fuzz target (default 20000)
#   FUZZ_SEED   libFuzzer's seed (default 1, so a CI failure reproduces)
set -euo pipefail
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
cd "$(dirname "$self")/.."

# Both stages run even when the first fails; each in a shell of its own, so that set -e
# still holds inside it.
if [[ $# -eq 0 ]]; then
    status=0
    "$self" asan || status=1
    "$self" fuzz || status=1
    "$self" windows || status=1
    "$self" reproducible || status=1
    exit $status
fi
stages=("$@")

fuzz_runs=${FUZZ_RUNS:-20000}
fuzz_seed=${FUZZ_SEED:-1}

# The -max_len suits what each target reads: a capture file with a record near its start, a
# script of bridge answers, a stretch of the serial stream.
fuzz_targets=(
    "fuzz_identity 512"
    "fuzz_capture 4096"
    "fuzz_frame_parser 2048"
)

run_asan() {
    echo "== sanitizer build (preset asan)"
    cmake --preset asan
    cmake --build --preset asan
    # The preset sets ASAN_OPTIONS/UBSAN_OPTIONS so that any report, leaks included, fails the
    # test that made it. It leaves out the endurance test: its resident-memory limit cannot
    # hold under ASan's quarantine, and LeakSanitizer checks every other test for leaks.
    # gdb: a real window that does not come in time leaves the program's stacks in the log.
    scripts/install-deps.sh gdb
    echo "== unit and end-to-end tests under the sanitizers"
    ctest --preset asan --parallel 2
}

run_fuzz() {
    echo "== fuzz targets (preset fuzz)"
    cmake --preset fuzz
    cmake --build --preset fuzz
    local failed=0 entry target max_len work rc runs
    for entry in "${fuzz_targets[@]}"; do
        read -r target max_len <<<"$entry"
        work=build-fuzz/ci-run/$target
        rm -rf "$work"
        mkdir -p "$work/corpus" "$work/artifacts"
        # New inputs go to the scratch corpus, never into the repository's seeds.
        rc=0
        "build-fuzz/fuzz/$target" -runs="$fuzz_runs" -seed="$fuzz_seed" -max_len="$max_len" \
            -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$work/artifacts/" \
            "$work/corpus" "fuzz/corpus/$target" >"$work/log" 2>&1 || rc=$?
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
        if [[ $rc -ne 0 ]]; then
            failed=1
            echo "$target: FAILED (exit $rc) after ${runs:-?} executions; log $work/log"
            tail -n 60 "$work/log"
            ls -l "$work/artifacts"
        else
            echo "$target: ${runs:-?} executions, no findings"
        fi
    done
    return $failed
}

run_windows() {
    # mingw-w64 (posix threads, as Qt for Windows is built), Wine and its fonts, NSIS's makensis
    # for the installer, a private X server with xwininfo for the installed program's window,
    # and osslsigncode with openssl to sign the release with a throwaway certificate. The
    # window's tests in Windows' font set make Microsoft Sans Serif from Liberation Sans with
    # fontTools. The placement test reads the X server's picture of the screen (xwd) with python3.
    scripts/install-deps.sh mingw-w64 g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix \
        g++-mingw-w64-i686 wine64 fonts-wine nsis xvfb xauth x11-utils x11-apps osslsigncode \
        openssl fonts-liberation python3-fonttools python3
    # 64-bit: built and tested under Wine. 32-bit: built only (Debian's wine64 runs 64-bit
    # programs), which still checks the library's stdcall declarations.
    # The Windows checks of the virtual cable run the host build's simulator and stream check.
    local host_build
    host_build=$(pwd)/${BUILD_DIR:-build}
    echo "== Windows cross build (preset windows-core), tests under Wine"
    cmake --preset windows-core -DVIRERORA_HOST_BUILD="$host_build"
    cmake --build --preset windows-core
    ctest --preset windows-core
    echo "== 32-bit Windows cross build (preset windows-core-i686), compiled only"
    cmake --preset windows-core-i686
    cmake --build --preset windows-core-i686
    # Qt for Windows comes from ../shared/windows-qt or the cache (VIRERORA_CACHE, by default
    # ~/.cache/virerora: keep it between runs), else it is built (30-60 minutes).
    echo "== Qt for Windows (scripts/windows-qt.sh)"
    scripts/windows-qt.sh
    # The program, the window's tests under Wine, the installer (ctest makes it) and its
    # install, start and uninstall on a fresh Wine prefix under Xvfb, then whole updates through
    # the installed program against the host build's simulator.
    # The release is signed as a real one would be, with a certificate made for this run alone,
    # outside the work tree, and gone when the stage ends; Windows.signature verifies it.
    echo "== a throwaway code-signing certificate (scripts/make-test-certificate.sh)"
    local signing
    signing=$(mktemp -d "${TMPDIR:-/tmp}/virerora-signing.XXXXXX")
    # shellcheck disable=SC2064 # the folder is known now
    trap "rm -rf '$signing'" EXIT
    scripts/make-test-certificate.sh "$signing"
    export VIRERORA_SIGN_PKCS12=$signing/signer.p12
    export VIRERORA_SIGN_PASSWORD_FILE=$signing/password
    export VIRERORA_SIGN_CA_FILE=$signing/ca.crt
    export VIRERORA_SIGN_TIMESTAMP_URL= # CI has no network beyond Debian's mirror
    echo "== the whole program for Windows (preset windows-mingw), tests and installer under Wine"
    cmake --preset windows-mingw -DVIRERORA_HOST_BUILD="$host_build"
    cmake --build --preset windows-mingw
    ctest --preset windows-mingw
    ls -l build-windows-mingw/virerora-updater-*-win64.exe \
        build-windows-mingw/virerora-updater-*-win64-portable.zip
}

run_reproducible() {
    # What scripts/release.sh needs for both downloads, and diffoscope to show a difference.
    scripts/install-deps.sh mingw-w64 g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix nsis \
        python3 diffoscope-minimal
    echo "== the release built twice, compared (scripts/reproducible.sh)"
    scripts/reproducible.sh
}

for stage in "${stages[@]}"; do
    case $stage in
    asan) run_asan ;;
    fuzz) run_fuzz ;;
    windows) run_windows ;;
    reproducible) run_reproducible ;;
    *) echo "unknown stage '$stage' (asan, fuzz, windows, reproducible)" >&2; exit 2 ;;
    esac
done
