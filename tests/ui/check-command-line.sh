#!/usr/bin/env bash
# The program itself on a machine without a display: --help, --version and --history answer and
# end with 0, an unknown option ends with 2 and one line of error before the usage, a --trace
# file that cannot be written ends it with 2 before any window. --version names the release and
# its digests are those sha256sum gives for the bytes each image file sends; its commit is one of
# this checkout, and its date that commit's day in UTC (or SOURCE_TIME's, when the build was given
# another time).
#   check-command-line.sh PROGRAM MAIN_IMAGE MAIN_SENT DISPLAY_IMAGE DISPLAY_SENT SOURCES SOURCE_TIME
set -uo pipefail
program=$1
sources=$6
source_time=$7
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
release='^Release ([0-9]+\.[0-9]+\.[0-9]+) \(commit ([0-9a-f]{7,}|unknown), ([0-9]{4}-[0-9]{2}-[0-9]{2}|date unknown)\)$'
expect "then the release: the same version, its commit and date" \
    '[[ $(sed -n 2p <<<"$out") =~ $release && ${BASH_REMATCH[1]} == "$(head -n 1 <<<"$out" | cut -d " " -f 2)" ]]'
expect "then the main image's digest" '[[ $(sed -n 3p <<<"$out") == "main image sha256 $main_digest" ]]'
expect "then the display image's" \
    '[[ $(sed -n 4p <<<"$out") == "display image sha256 $display_digest" ]]'
expect "and nothing else" '[[ $(wc -l <<<"$out") -eq 4 ]]'

# The build's source time is the commit's unless SOURCE_DATE_EPOCH said otherwise; either way the
# date is its day in UTC, year, month and day in that order.
commit=unknown
date="date unknown"
if [[ $(sed -n 2p <<<"$out") =~ $release ]]; then
    commit=${BASH_REMATCH[2]}
    date=${BASH_REMATCH[3]}
fi
if [[ -n $source_time ]]; then
    expect "the release date is the source time's day in UTC" \
        '[[ $date == "$(date -u -d "@$source_time" +%Y-%m-%d)" ]]'
else
    expect "without a source time the date is unknown" '[[ $date == "date unknown" ]]'
fi
git_here() { git -c safe.directory='*' -C "$sources" "$@"; }
if [[ $commit != unknown ]] && command -v git >/dev/null; then
    expect "the release's commit is a commit of this checkout" \
        'git_here cat-file -e "$commit^{commit}" 2>/dev/null'
    commit_time=$(git_here show -s --format=%ct "$commit" 2>/dev/null)
    if [[ $commit_time == "$source_time" ]]; then
        expect "and the release date is that commit's day in UTC" \
            '[[ $date == "$(TZ=UTC0 git_here show -s --date=format-local:%Y-%m-%d --format=%cd "$commit")" ]]'
    fi
fi

err=$(run --bogus 2>&1 >/dev/null); code=$?
expect "an unknown option ends with 2 (got $code)" '[[ $code -eq 2 ]]'
expect "its first line names the option" \
    '[[ $(head -n 1 <<<"$err") == "virerora-updater: Unknown option '"'"'bogus'"'"'." ]]'
expect "the usage follows" '[[ $err == *"Usage: virerora-updater"* ]]'

data=$(mktemp -d)
out=$(XDG_DATA_HOME=$data run --history 2>/tmp/virerora-cl-err.$$); code=$?
expect "--history ends with 0 (got $code)" '[[ $code -eq 0 ]]'
expect "--history says where it looked when nothing is recorded" \
    '[[ $out == "No update recorded yet ($data/ZANTRO FLASH UPDATER/history.jsonl)." ]]'
mkdir -p "$data/ZANTRO FLASH UPDATER"
printf '%s\n' '{"time":"2026-12-17T20:31:41+01:00","event":"transfer","outcome":"complete"}' \
    >"$data/ZANTRO FLASH UPDATER/history.jsonl"
out=$(XDG_DATA_HOME=$data run --history 2>/dev/null)
expect "--history prints the recorded line under a heading" \
    '[[ $(sed -n 2p <<<"$out") == *transfer*complete* && $out == Time* ]]'
expect "--history needs no display" '[[ ! -s /tmp/virerora-cl-err.$$ ]]'

err=$(run --trace "$data/no/such/folder/trace.txt" 2>&1 >/dev/null); code=$?
expect "a --trace file that cannot be written ends with 2 (got $code)" '[[ $code -eq 2 ]]'
expect "and says which" '[[ $err == "virerora-updater: --trace: cannot write $data/no/such/folder/trace.txt"* ]]'
rm -rf "$data"

rm -f /tmp/virerora-cl-err.$$
exit $((failures > 0))
