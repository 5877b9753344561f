#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# startup-instructions.sh BUILD_DIR RESULTS_DIR RUNS [PROGRAM...] — run by
# bench/run.sh under xvfb-run.
#
# Start-up against its floor, the main window's widgets with no logic
# (bench/floor_window), side by side in one run: the instructions from exec
# until the program idles (callgrind, RUNS runs each, alternating; steady on a
# loaded machine), and the peak resident memory without valgrind (3 x RUNS + 1
# runs each, alternating, medians). The data folder is the sample's signature
# and a 200-quote library. PROGRAM defaults to the build's frasalinda; more
# than one (another build, to compare) are measured in the same rounds.
set -euo pipefail
build=$(cd "$1" && pwd) results=$2 runs=$3
shift 3
programs=("$@")
[[ ${#programs[@]} -gt 0 ]] || programs=("$build/app/frasalinda")
for n in "${!programs[@]}"; do programs[n]=$(realpath "${programs[$n]}"); done
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
probe=$build/bench/startup_probe
floor=$build/bench/floor_window
# Long enough under callgrind for the first paint to end: what follows is
# the idle event loop, which runs no instructions.
settle=4000

work=$(mktemp -d "$build/instructions.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/runtime" "$work/state"
chmod 700 "$work/runtime"
cp "$root/data/sample/sign.vlr" "$work/data/"
awk 'BEGIN { RS = "\r\n" } $0 != "-.-" && $0 != "" { quote[n++] = $0 }
     END { for (i = 0; i < 200; i++) printf "%s (%d)\r\n", quote[i % n], i + 1 }' \
    "$root/data/sample/biblio.vlr" >"$work/data/biblio.vlr"
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime XDG_STATE_HOME=$work/state
unset FRASALINDA_CODEPAGE

# instructions OUT TITLE COMMAND...: callgrind's total for one start, into OUT.
instructions() {
    local out=$1 title=$2
    shift 2
    local profile=$work/callgrind.out
    rm -rf "$work/state"/*
    (cd "$work/data" && "$probe" "$title" "$settle" valgrind --tool=callgrind \
        --callgrind-out-file="$profile" "$@" >/dev/null 2>"$work/valgrind.log") ||
        { cat "$work/valgrind.log" >&2; return 1; }
    awk '/^(summary|totals):/ { print $2; exit }' "$profile" >>"$out"
}
# peak OUT TITLE COMMAND...: peak RSS in KiB of one start, into OUT.
peak() {
    local out=$1 title=$2
    shift 2
    rm -rf "$work/state"/*
    (cd "$work/data" && "$probe" "$title" 500 "$@") | awk '{ print $2 }' >>"$out"
}

for ((i = 0; i < runs; i++)); do
    instructions "$work/floor.ir" Floor "$floor"
    for n in "${!programs[@]}"; do instructions "$work/program$n.ir" Frasalinda "${programs[$n]}"; done
done
peak "$work/warm" Floor "$floor" # page cache, font cache
for ((i = 0; i < 3 * runs + 1; i++)); do
    peak "$work/floor.kb" Floor "$floor"
    for n in "${!programs[@]}"; do peak "$work/program$n.kb" Frasalinda "${programs[$n]}"; done
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2];
    else printf "%.0f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
floor_ir=$(median "$work/floor.ir")
floor_kb=$(median "$work/floor.kb")
{
    echo "Start-up against the floor (the main window's widgets, no logic), 200-quote library:"
    echo "instructions from exec until idle (callgrind, $runs runs each, medians) and peak RSS"
    echo "($((3 * runs + 1)) runs each, medians), alternating, in one run"
    echo
    echo "| case | instructions | vs floor | peak RSS | vs floor |"
    echo "|---|---|---|---|---|"
    printf '| floor | %.1f M | 1.00x | %d KiB | 1.00x |\n' "$(awk -v i="$floor_ir" 'BEGIN { print i / 1e6 }')" "$floor_kb"
    for n in "${!programs[@]}"; do
        awk -v p="${programs[$n]}" -v i="$(median "$work/program$n.ir")" -v k="$(median "$work/program$n.kb")" \
            -v fi="$floor_ir" -v fk="$floor_kb" \
            'BEGIN { printf "| %s | %.1f M | %.3fx | %d KiB | %.3fx |\n", p, i / 1e6, i / fi, k, k / fk }'
    done
    echo
    echo "Raw runs (instructions; peak KiB):"
    printf '  %-10s %s; %s\n' floor "$(tr '\n' ' ' <"$work/floor.ir")" "$(tr '\n' ' ' <"$work/floor.kb")"
    for n in "${!programs[@]}"; do
        printf '  %-10s %s; %s\n' "program$n" "$(tr '\n' ' ' <"$work/program$n.ir")" \
            "$(tr '\n' ' ' <"$work/program$n.kb")"
    done
} | tee "$results/startup-instructions.txt"
