#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up of the Windows program under Wine next to the Linux program:
#
#   xvfb-run -a bench/wine-startup.sh LINUX_BINARY WINDOWS_EXE [RUNS]
#
# Time from the start command to the main window mapped, both measured the
# same way (xdotool polled every 10 ms) on the sample data folder, RUNS times
# each (5 by default), alternately; prints each run and the medians. "Wine,
# cold" starts with no Wine process running (wineserver and Wine's own
# services start first), "Wine, warm" with the wineserver of an earlier start
# still up, as on a desktop where anything of Wine's has run. Every start ends
# with Esc.
set -euo pipefail
linux=$(realpath "$1")
exe=$(realpath "$2")
runs=${3:-5}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEDEBUG=-all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/data/sample/*.vlr "$work/"
cd "$work"

# start_ms COMMAND...: milliseconds until the main window is mapped; ends it.
start_ms() {
    local begin end window
    begin=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    local pid=$!
    until window=$(xdotool search --onlyvisible --name '^Frasalinda$' 2>/dev/null | head -1) &&
        [[ -n $window ]]; do
        sleep 0.01
    done
    end=$(date +%s%N)
    echo $(((end - begin) / 1000000))
    xdotool windowfocus --sync "$window" key Escape 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    while xdotool search --onlyvisible --name '^Frasalinda$' >/dev/null 2>&1; do sleep 0.05; done
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >linux.txt
: >cold.txt
: >warm.txt
for ((i = 1; i <= runs; i++)); do
    QT_QPA_PLATFORM=xcb start_ms "$linux" >>linux.txt
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    start_ms wine "$exe" >>cold.txt
    start_ms wine "$exe" >>warm.txt
done
wineserver -k 2>/dev/null || true
printf '%-12s %8s   %s\n' case median "runs (ms)"
for case in linux cold warm; do
    printf '%-12s %6s ms   %s\n' "$case" "$(median <"$case.txt")" "$(tr '\n' ' ' <"$case.txt")"
done
