#!/usr/bin/env bash
# Makes docs/flags-2x.png and docs/flags-1x.png again: the whole updater window as it paints
# itself at twice and at once the normal pixel density, to see the three flag buttons (right,
# below the panels) at both.
#
#   docs/make-flags-picture.sh
#
# Needs no display: the window test (tests/ui/ScaleTest.cpp) grabs the window on Qt's
# offscreen platform under QT_SCALE_FACTOR and saves the picture into SCREENSHOT_DIR. It builds
# that test in $BUILD_DIR (default build); JOBS limits the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --parallel "${JOBS:-2}" --target scale_test

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for factor in 1 2; do
    QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$factor SCREENSHOT_DIR=$work \
        "$build/tests/ui/scale_test" >"$work/scale_test-$factor.out" 2>&1 ||
        { cat "$work/scale_test-$factor.out" >&2; exit 1; }
    cp "$work/window-x$factor.png" "docs/flags-${factor}x.png"
    echo "make-flags-picture: wrote docs/flags-${factor}x.png"
done
