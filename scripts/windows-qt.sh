#!/usr/bin/env bash
# Makes Qt 6.4.2 for 64-bit Windows (x86_64-w64-mingw32) for the windows-mingw preset and prints
# its prefix. Debian has no Qt for Windows, so this one is built from Debian's own qt6-base
# source with Debian's mingw-w64 (gcc 12, posix threads): shared libraries, Release; Core, Gui,
# Widgets and Test, the windows and offscreen platform plugins, the windowsvista style. Its moc,
# uic, rcc and lrelease are the host's (QT_HOST_PATH=/usr, qt6-base-dev-tools of the same version).
#
# The prefix lives in a cache outside the work tree:
#   ${VIRERORA_CACHE:-$HOME/.cache/virerora}/qt-6.4.2-x86_64-w64-mingw32
# Where it comes from, first match wins:
#   1. the prefix is there already (its stamp): nothing to do;
#   2. a tarball of it whose .sha256 matches, in ../shared/windows-qt beside the repository
#      (VIRERORA_QT_TARBALL_DIR overrides) or in the cache itself (as CI restores it): unpacked;
#   3. otherwise built from source (30-60 minutes on two cores, root for apt-get), and packed
#      into the cache as qt-6.4.2-x86_64-w64-mingw32.tar.xz with its .sha256, for CI to keep.
#
# Usage: scripts/windows-qt.sh        (progress on standard error, the prefix on standard output)
#   JOBS   parallel build jobs when it builds (default 2)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

name=qt-6.4.2-x86_64-w64-mingw32
cache=${VIRERORA_CACHE:-$HOME/.cache/virerora}
prefix=$cache/$name
stamp=$prefix/.virerora-complete
shared=${VIRERORA_QT_TARBALL_DIR:-$repo/../shared/windows-qt}
# Debian's orig tarball of qt6-base 6.4.2+dfsg: the source is exactly this, whatever Debian
# revision the archive holds today.
orig=qt6-base_6.4.2+dfsg.orig.tar.xz
orig_sha=4f14b89a9463a540fd84a6718b8519a2297119b454ef547721015a9e9019ae9e

say() { echo "windows-qt: $*" >&2; }

if [[ -f $stamp ]]; then
    echo "$prefix"
    exit 0
fi
mkdir -p "$cache"

# A tarball is taken only when it matches the checksum beside it.
checked_tarball() { # DIR
    local dir=$1
    [[ -f $dir/$name.tar.xz && -f $dir/$name.tar.xz.sha256 ]] || return 1
    if (cd "$dir" && sha256sum --check --status "$name.tar.xz.sha256"); then
        return 0
    fi
    say "$dir/$name.tar.xz does not match its .sha256; not used"
    return 1
}

unpack() { # TARBALL
    say "unpacking $1"
    local tmp=$cache/.unpack.$$
    rm -rf "$tmp" "$prefix"
    mkdir -p "$tmp"
    tar -xJf "$1" -C "$tmp"
    [[ -f $tmp/$name/lib/cmake/Qt6/qt.toolchain.cmake ]] || {
        say "$1 holds no $name/ Qt prefix"
        rm -rf "$tmp"
        exit 1
    }
    mv "$tmp/$name" "$prefix"
    rmdir "$tmp"
}

build() {
    say "no prebuilt Qt found: building it from Debian's qt6-base source (30-60 minutes)"
    "$repo/scripts/install-deps.sh" ninja-build xz-utils qt6-base-dev-tools \
        g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix debian-archive-keyring >&2
    local work=$cache/build-$name
    mkdir -p "$work/apt/lists/partial" "$work/apt/parts"
    # A private deb-src list, so the machine's own apt configuration stays as it is.
    cat >"$work/apt/parts/src.sources" <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    local aptopts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/apt/parts"
        -o Dir::State::Lists="$work/apt/lists")
    if ! (cd "$work" && echo "$orig_sha  $orig" | sha256sum --check --status 2>/dev/null); then
        apt-get "${aptopts[@]}" update -q >&2
        (cd "$work" && apt-get "${aptopts[@]}" source --download-only qt6-base >&2)
    fi
    (cd "$work" && echo "$orig_sha  $orig" | sha256sum --check --quiet) || {
        say "Debian's $orig is not the one this script knows"
        exit 1
    }
    rm -rf "$work/src" "$work/build" "$work/$name"
    mkdir "$work/src"
    tar -xJf "$work/$orig" -C "$work/src" --strip-components=1

    cat >"$work/toolchain.cmake" <<TC
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TC
    # Every third-party library comes from Qt's own source tree. Debian's source leaves out
    # wintab, so no tablet events (the windows plugin needs wintab.h for them); without OpenGL,
    # dynamic GL must be off too, or the windows plugin does not compile.
    say "configuring (log: $work/configure.log)"
    cmake -S "$work/src" -B "$work/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$work/$name" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_opengl=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_doubleconversion=OFF -DFEATURE_tabletevent=OFF \
        -DFEATURE_dynamicgl=OFF >"$work/configure.log"
    say "building (log: $work/build.log)"
    cmake --build "$work/build" --parallel "${JOBS:-2}" >"$work/build.log"
    cmake --install "$work/build" >"$work/install.log"
    say "packing $cache/$name.tar.xz"
    tar -cJf "$cache/$name.tar.xz.part" -C "$work" "$name"
    mv "$cache/$name.tar.xz.part" "$cache/$name.tar.xz"
    (cd "$cache" && sha256sum "$name.tar.xz" >"$name.tar.xz.sha256")
    rm -rf "$prefix"
    mv "$work/$name" "$prefix"
    rm -rf "$work"
}

if checked_tarball "$shared"; then
    unpack "$shared/$name.tar.xz"
elif checked_tarball "$cache"; then
    unpack "$cache/$name.tar.xz"
else
    build
fi

# What the windows-mingw preset needs of it.
for needed in lib/cmake/Qt6/qt.toolchain.cmake bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll \
    bin/Qt6Test.dll plugins/platforms/qwindows.dll plugins/platforms/qoffscreen.dll \
    plugins/styles/qwindowsvistastyle.dll; do
    [[ -f $prefix/$needed ]] || {
        say "the Qt prefix lacks $needed"
        exit 1
    }
done
date -u +%FT%TZ >"$stamp"
echo "$prefix"
