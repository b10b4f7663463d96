#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"

# Beyond what the program needs: QEMU for the emulated FTDI chip, clang for the fuzzers.
scripts/install-deps.sh qemu-system-x86 busybox-static clang libclang-rt-14-dev llvm
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVIRERORA_WARNINGS_AS_ERRORS=ON
cmake --build "$build" --parallel "$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

# CI also runs the suites under the sanitizers and each fuzz target for a bounded time.
if [[ "${CI:-}" == "true" ]]; then
    scripts/ci-extra.sh
fi
