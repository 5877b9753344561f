#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/fuzz-speed.sh [SECONDS] [ROUNDS]: how many inputs a second each fuzz
# target runs, one job at a time. In each of ROUNDS rounds (3 unless given)
# every target fuzzes for SECONDS (30 unless given) from a copy of its seeds
# and of the corpus scripts/fuzz.sh grew (build-fuzz/corpus/<target>/), with
# the round's number as the random seed. The copy keeps that corpus as it
# was, so every round starts from the same inputs; the targets take turns, so
# that a busy spell of the machine falls on all of them.
#
# Prints, for each target, the executions a CPU second of every round and
# their median; CPU seconds because the machine may be shared. Settings:
#   FRASALINDA_FUZZ_TARGETS="quotes stylestore"   some targets only
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-30}
rounds=${2:-3}
build=$root/build-fuzz

# shellcheck source=fuzz/build.sh
source "$root/fuzz/build.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "$(date -u '+%F %H:%M UTC'), $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg);" \
    "${seconds} s a run, executions a CPU second"
declare -A rates
for ((round = 1; round <= rounds; round++)); do
    for target in "${targets[@]}"; do
        corpus=$work/corpus
        rm -rf "$corpus" && mkdir "$corpus"
        cp -r "$root/fuzz/corpus/$target/." "$corpus/"
        [[ -d $build/corpus/$target ]] && cp -r "$build/corpus/$target/." "$corpus/"
        TIMEFORMAT='%U %S'
        cpu=$({ time "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -seed="$round" \
            -reload=0 -print_final_stats=1 -dict="$root/fuzz/frasalinda.dict" \
            -artifact_prefix="$work/" "$corpus" >"$work/log" 2>&1; } 2>&1)
        execs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$work/log")
        rates[$target]+="$(awk -v e="$execs" -v c="$cpu" 'BEGIN { split(c, t, " ");
            printf "%.0f", e / (t[1] + t[2]) }') "
    done
done

printf '%-12s %-28s %s\n' target rounds median
for target in "${targets[@]}"; do
    read -ra list <<<"${rates[$target]}"
    median=$(printf '%s\n' "${list[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    printf '%-12s %-28s %s\n' "$target" "${list[*]}" "$median"
done
