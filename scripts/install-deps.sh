#!/usr/bin/env bash
# Installs the Debian packages the updater needs to build, run and be tested, where missing.
# apt-get as root, otherwise through sudo.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qt6-base-dev libftdi1-dev libusb-1.0-0-dev
    # Qt's per-screen scale factor, which fits the window to a screen too small for it
    qt6-base-private-dev
    # Qt Linguist's tools: the translations are compiled into the program at build time
    qt6-tools-dev qt6-l10n-tools
    libgtest-dev
    # the offscreen platform and the window need at least one font
    fonts-dejavu-core
    # the real-X keyboard test: a private X server, its auto-repeat setting and XTEST keys
    xvfb xauth x11-xserver-utils xdotool
    # the real-X window tests read the window's place and the screen's picture off the server
    # (python3 reads the picture)
    x11-utils x11-apps python3
    # the .deb's library dependencies and the checks of what it holds
    dpkg-dev desktop-file-utils libxml2-utils
    # Debian's own checker of the built .deb, and man to render its manual page
    lintian man-db
    # appstreamcli, which validates the package's software-centre metadata
    appstream
    "$@"
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
    sudo=()
elif command -v sudo >/dev/null; then
    sudo=(sudo)
else
    echo "Missing packages (${missing[*]}) and no sudo to install them; run as root." >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
