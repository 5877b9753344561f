#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# startup.sh BUILD_DIR RESULTS_DIR RUNS — run by bench/run.sh under xvfb-run.
#
# Time from exec to the main window mapped, and peak memory, of Frasalinda and
# of two baselines, run alternately RUNS times after one warm-up each; prints
# the medians and their ratios to both baselines:
#   bench/minimal_window, one empty window, for scale;
#   bench/floor_window, the main window's widgets with no logic, the floor.
set -euo pipefail
build=$(cd "$1" && pwd) results=$2 runs=$3
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
probe=$build/bench/startup_probe
program=$build/app/frasalinda
minimal=$build/bench/minimal_window
floor=$build/bench/floor_window
launcher=$build/frasalinda-launcher
settle=500

work=$(mktemp -d "$build/startup.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The sample, and the largest library the program accepts (32,767 lines: the
# sample's quotes numbered over and over, then the terminator).
mkdir -p "$work/sample" "$work/large" "$work/xdg/frasalinda" "$work/runs" "$work/runtime"
chmod 700 "$work/runtime"
cp "$root"/data/sample/*.vlr "$work/sample/"
cp "$root"/data/sample/sign.vlr "$work/large/"
awk 'BEGIN { RS = "\r\n" } $0 != "-.-" && $0 != "" { quote[n++] = $0 }
     END { for (i = 0; i < 32766; i++) printf "%s (%d)\r\n", quote[i % n], i + 1; printf "-.-\r\n" }' \
    "$root/data/sample/biblio.vlr" >"$work/large/biblio.vlr"
cp "$root"/data/sample/*.vlr "$work/xdg/frasalinda/"
# The large library's kept cycle all but done (one quote left to show): the
# largest state file a start-up reads. Written again before each such run,
# since the run's own pick ends that cycle.
cat >"$work/full-state.py" <<'EOF_STATE'
import hashlib, os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(sys.argv[1], "fuzz"))
from seeds import cycle_file, text_hash
folder = os.path.realpath(sys.argv[2])
with open(os.path.join(folder, "biblio.vlr"), "rb") as library:
    quotes = {text_hash(line) for line in library.read().split(b"\r\n")[:-1] if line != b"-.-"}
shown = sorted(quotes)[1:]
key = hashlib.sha256(folder.encode()).digest()[:16]
state = os.path.join(os.environ["XDG_STATE_HOME"], "frasalinda")
os.makedirs(state, exist_ok=True)
with open(os.path.join(state, "cycle-" + key.hex()), "wb") as out:
    out.write(cycle_file(shown, shown[0], key))
EOF_STATE

export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime XDG_STATE_HOME=$work/state
unset FRASALINDA_CODEPAGE

# measure NAME FOLDER TITLE COMMAND...: one run, appended to $work/NAME.
measure() {
    local name=$1 folder=$2 title=$3
    shift 3
    (cd "$folder" && XDG_DATA_HOME="$work/xdg" "$probe" "$title" "$settle" "$@") >>"$work/runs/$name"
}
one_round() {
    measure minimal "$work/sample" Minimal "$minimal"
    measure floor "$work/sample" Floor "$floor"
    measure text "$work/sample" Minimal "$minimal" --text
    measure program "$work/sample" Frasalinda "$program"
    measure large "$work/large" Frasalinda "$program"
    python3 "$work/full-state.py" "$root" "$work/large"
    measure largestate "$work/large" Frasalinda "$program"
    measure launcher "$work/sample" Frasalinda "$launcher"
}

one_round # warm-up: font and shader caches, page cache
for name in minimal floor text program large largestate launcher; do : >"$work/runs/$name"; done
for ((i = 0; i < runs; i++)); do one_round; done

median() { # FILE COLUMN
    sort -n -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
        if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
base_ms=$(median "$work/runs/minimal" 1)
base_kb=$(median "$work/runs/minimal" 2)
base_cpu=$(median "$work/runs/minimal" 3)
floor_ms=$(median "$work/runs/floor" 1)
floor_kb=$(median "$work/runs/floor" 2)
floor_cpu=$(median "$work/runs/floor" 3)
{
    echo "Start-up: exec to main window mapped, peak RSS, and CPU time to the map plus"
    echo "${settle} ms (medians of $runs runs, alternating, Xvfb); ratios to the empty"
    echo "window (empty) and to the main window's widgets without logic (floor)"
    echo
    printf '| %-46s | %7s | %6s | %6s | %8s | %6s | %6s | %6s | %6s | %6s |\n' case "map ms" \
        empty floor "peak KiB" empty floor "CPU ms" empty floor
    printf '|%s' "$(printf '%.0s-' {1..48})" "$(printf '%.0s-' {1..9})" "$(printf '%.0s-' {1..8})" \
        "$(printf '%.0s-' {1..8})" "$(printf '%.0s-' {1..10})" "$(printf '%.0s-' {1..8})" \
        "$(printf '%.0s-' {1..8})" "$(printf '%.0s-' {1..8})" "$(printf '%.0s-' {1..8})" \
        "$(printf '%.0s-' {1..8})"
    echo '|'
    for entry in "minimal:empty Qt Widgets window (baseline, for scale)" \
        "floor:main window's widgets, no logic (floor)" \
        "text:empty window with a label and a button" \
        "program:Frasalinda, sample data folder (45 lines)" \
        "large:Frasalinda, 32,767-line library" \
        "largestate:the same, its kept cycle all but done (256 KiB)" \
        "launcher:Frasalinda through frasalinda-launcher"; do
        name=${entry%%:*} label=${entry#*:}
        awk -v l="$label" -v ms="$(median "$work/runs/$name" 1)" -v kb="$(median "$work/runs/$name" 2)" \
            -v cpu="$(median "$work/runs/$name" 3)" -v bms="$base_ms" -v bkb="$base_kb" \
            -v bcpu="$base_cpu" -v fms="$floor_ms" -v fkb="$floor_kb" -v fcpu="$floor_cpu" \
            'BEGIN { printf "| %-46s | %7.1f | %5.2fx | %5.2fx | %8d | %5.2fx | %5.2fx | %6.1f | %5.2fx | %5.2fx |\n",
                     l, ms, ms / bms, ms / fms, kb, kb / bkb, kb / fkb, cpu, cpu / bcpu, cpu / fcpu }'
    done
    echo
    awk -v ms="$(median "$work/runs/program" 1)" -v kb="$(median "$work/runs/program" 2)" \
        -v fms="$floor_ms" -v fkb="$floor_kb" 'BEGIN {
        t = ms / fms; m = kb / fkb
        printf "Goal: within 1.10x the floor for time and 1.05x for peak memory: time %.2fx %s, memory %.2fx %s\n",
            t, (t <= 1.10 ? "met" : "MISSED"), m, (m <= 1.05 ? "met" : "MISSED") }'
    echo
    echo "Raw runs (map ms / peak RSS KiB / CPU ms):"
    for name in minimal floor text program large largestate launcher; do
        printf '  %-9s %s\n' "$name" "$(awk '{ printf "%s/%s/%s ", $1, $2, $3 }' "$work/runs/$name")"
    done
} | tee "$results/startup.txt"
