#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the tests through CTest.
#   ./test.sh         the unit, window, end-to-end and package suites: what to run on every change
#   ./test.sh --all   also the 500-cycle endurance test, the QEMU scenarios, the sanitizer run,
#                     the fuzz runs and the Windows build under Wine; CI (CI=true) always runs
#                     everything
set -euo pipefail
cd "$(dirname "$0")"

all=false
if [[ "${1:-}" == "--all" || "${CI:-}" == "true" ]]; then
    all=true
fi

if $all; then
    # Beyond what the program needs: QEMU for the emulated FTDI chip, clang for the fuzzers,
    # mingw-w64 and Wine for the Windows build.
    scripts/install-deps.sh qemu-system-x86 busybox-static clang libclang-rt-14-dev llvm \
        mingw-w64 g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine64
else
    scripts/install-deps.sh
fi
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVIRERORA_WARNINGS_AS_ERRORS=ON
cmake --build "$build" --parallel "$(nproc)"

if $all; then
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" \
        --label-exclude endurance
    # The endurance test spends its 15 minutes mostly waiting, so the sanitizer and fuzz builds
    # use the processor meanwhile; its report follows theirs.
    endurance_log=$build/endurance.log
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --label-regex endurance \
        >"$endurance_log" 2>&1 &
    endurance=$!
    status=0
    # The suites under the sanitizers, each fuzz target for a bounded time, the Windows build.
    scripts/ci-extra.sh || status=1
    wait "$endurance" || status=1
    cat "$endurance_log"
    exit $status
else
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" \
        --label-exclude 'endurance|qemu'
fi
