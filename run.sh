#!/usr/bin/env bash
# Installs what is missing, builds the updater and starts it.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
build=${BUILD_DIR:-build-release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)" --target virerora-updater
exec "$build/ui/virerora-updater" "$@"
