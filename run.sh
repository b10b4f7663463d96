#!/usr/bin/env bash
# Installs what is missing, builds the updater and starts it.
#   ./run.sh             the demo: a simulated Virerora in a window of its own, and the updater
#                        connected to it over a virtual cable; closing the updater ends both
#   ./run.sh --hardware  the updater for a real Virerora on the USB cable
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
build=${BUILD_DIR:-build-release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)" --target virerora-updater virerora-sim

if [[ "${1:-}" == "--hardware" ]]; then
    shift
    exec "$build/ui/virerora-updater" "$@"
fi

socket="${XDG_RUNTIME_DIR:-/tmp}/virerora-demo-$$.sock"
"$build/sim/virerora-sim" --socket "$socket" &
simulator=$!
trap 'kill "$simulator" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    [[ -S "$socket" ]] && break
    sleep 0.1
done
"$build/ui/virerora-updater" --simulator "$socket"
