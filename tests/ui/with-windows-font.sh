#!/usr/bin/env bash
# Runs a Windows test program under Wine as the installed program meets fonts there: on
# Windows' own platform plugin, with Windows' MS Sans Serif in the prefix's Fonts folder. Wine's
# stand-in for it is the bitmap font sserife.fon (package fonts-wine), with the same strikes as
# Windows' own. Debian's Wine puts none of its fonts into a prefix, so without this GDI has no
# MS Sans Serif and Qt draws the window in a host font.
#
# Usage: tests/ui/with-windows-font.sh WINE PREFIX FONT PROGRAM [ARGUMENTS...]
set -euo pipefail
run=$(cd "$(dirname "$0")/../../scripts" && pwd)/wine-run.sh
wine=$1
prefix=$2
font=$3
shift 3

# The prefix is made on first use; the font goes in before the program starts.
"$run" "$wine" "$prefix" cmd.exe /c exit
cp "$font" "$prefix/drive_c/windows/Fonts/"
export QT_QPA_PLATFORM=windows
unset QT_QPA_FONTDIR
exec "$run" "$wine" "$prefix" "$@"
