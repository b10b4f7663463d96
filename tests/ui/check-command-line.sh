#!/usr/bin/env bash
# The program itself on a machine without a display: --help and --version answer and end with
# 0, an unknown option ends with 2 and one line of error before the usage. --version's digests
# are those sha256sum gives for the bytes each image file sends.
#   check-command-line.sh PROGRAM MAIN_IMAGE MAIN_SENT DISPLAY_IMAGE DISPLAY_SENT
set -uo pipefail
program=$1
sent_digest() { head -c "$2" "$1" | sha256sum | cut -d ' ' -f 1; }
main_digest=$(sent_digest "$2" "$3")
display_digest=$(sent_digest "$4" "$5")
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@"; }
failures=0
expect() { # what, condition
    if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi
}

out=$(run --help 2>/tmp/virerora-cl-err.$$); code=$?
expect "--help ends with 0 (got $code)" '[[ $code -eq 0 ]]'
expect "--help prints the usage" '[[ $out == *"Usage: virerora-updater [options] [PATH]"* ]]'
expect "--help needs no display" '[[ ! -s /tmp/virerora-cl-err.$$ ]]'

out=$(run --version 2>/dev/null); code=$?
expect "--version ends with 0 (got $code)" '[[ $code -eq 0 ]]'
expect "--version prints name and version first" \
    '[[ $(head -n 1 <<<"$out") =~ ^virerora-updater\ [0-9]+\.[0-9]+\.[0-9]+$ ]]'
expect "then the main image's digest" '[[ $(sed -n 2p <<<"$out") == "main image sha256 $main_digest" ]]'
expect "then the display image's" \
    '[[ $(sed -n 3p <<<"$out") == "display image sha256 $display_digest" ]]'
expect "and nothing else" '[[ $(wc -l <<<"$out") -eq 3 ]]'

err=$(run --bogus 2>&1 >/dev/null); code=$?
expect "an unknown option ends with 2 (got $code)" '[[ $code -eq 2 ]]'
expect "its first line names the option" \
    '[[ $(head -n 1 <<<"$err") == "virerora-updater: Unknown option '"'"'bogus'"'"'." ]]'
expect "the usage follows" '[[ $err == *"Usage: virerora-updater"* ]]'

rm -f /tmp/virerora-cl-err.$$
exit $((failures > 0))
