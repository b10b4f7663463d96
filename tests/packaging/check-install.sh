#!/usr/bin/env bash
# Installs the updater component of a build tree under a scratch prefix, as a user without root
# would, and checks what lands there.
# Usage: tests/packaging/check-install.sh <build-dir>
set -euo pipefail

fail() { echo "check-install: FAIL: $*" >&2; exit 1; }

[[ $# -eq 1 ]] || { echo "usage: $0 <build-dir>" >&2; exit 2; }
[[ -f $1/cmake_install.cmake ]] || fail "$1 is not a configured build tree"
build=$(cd "$1" && pwd)
packaging=$(cd "$(dirname "$0")/../../packaging" && pwd)

prefix=$(mktemp -d "${TMPDIR:-/tmp}/virerora-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --build "$build" --target virerora-updater >"$prefix.build.log" 2>&1 ||
    { cat "$prefix.build.log" >&2; rm -f "$prefix.build.log"; fail "building virerora-updater failed"; }
rm -f "$prefix.build.log"
cmake --install "$build" --prefix "$prefix/usr" --component updater ||
    fail "cmake --install --component updater failed"
bash "$packaging/check-tree.sh" "$prefix/usr"
# The component must not spill outside the prefix it was given.
outside=$(cd "$prefix" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[[ -z $outside ]] || fail "installed outside the prefix: $outside"
echo "check-install: PASS"
