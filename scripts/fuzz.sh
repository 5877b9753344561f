#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/fuzz.sh [SECONDS]: builds the libFuzzer targets (clang, AddressSanitizer
# and UndefinedBehaviorSanitizer) in build-fuzz/ and runs each one for SECONDS
# (300 unless given), one after the other, then prints for each target the
# executions, the coverage reached and the findings.
#
# Each target starts from its seeds and regression inputs in fuzz/corpus/<target>/
# and keeps what it learns in build-fuzz/corpus/<target>/, so later runs go on
# where earlier ones stopped. A finding stops that target's run and is saved in
# build-fuzz/findings/<target>/; reproduce it with
#   build-fuzz/fuzz/fuzz_<target> build-fuzz/findings/<target>/crash-...
# Settings (environment):
#   FRASALINDA_FUZZ_TARGETS="quotes signature"   some targets only (default: all,
#                                as cmake/FuzzTargets.cmake lists them)
#   FRASALINDA_FUZZ_JOBS=1       targets run at the same time
#   FRASALINDA_FUZZ_CPU=1        SECONDS are seconds of CPU time each fuzzer gets,
#                                not of the clock (for runs on a shared machine)
#   FRASALINDA_FUZZ_COVERAGE=1   also replay each corpus in a coverage build
#                                (build-fuzz-coverage/) and print line coverage
#                                of the code each target drives
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-300}
build=$root/build-fuzz

# shellcheck source=fuzz/build.sh
source "$root/fuzz/build.sh"

mkdir -p "$build/logs"
cpu=${FRASALINDA_FUZZ_CPU:-0}
ticks=$(getconf CLK_TCK)
# fuzz TARGET: the fuzzer itself. With FRASALINDA_FUZZ_CPU=1 it is stopped
# (SIGINT, after which libFuzzer prints its figures) once it has had SECONDS
# of CPU time.
fuzz() {
    local target=$1 limit=$seconds
    ((cpu)) && limit=$((seconds * 100))
    # A unit slower than 25 s counts as a hang; the first finding ends the run.
    # Nothing else adds to the corpus meanwhile, so it is not read again each second.
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/fuzz/fuzz_$target" -max_total_time="$limit" -timeout=25 -print_final_stats=1 -reload=0 \
        -dict="$root/fuzz/frasalinda.dict" -artifact_prefix="$build/findings/$target/" \
        "$build/corpus/$target" "$root/fuzz/corpus/$target" >"$build/logs/$target.log" 2>&1 &
    local pid=$! used
    while ((cpu)) && sleep 5; do
        used=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null) || break
        if ((used >= seconds * ticks)); then
            kill -INT "$pid"
            break
        fi
    done
    wait "$pid"
}
# run TARGET: one target's run; its log is build-fuzz/logs/TARGET.log.
run() {
    local target=$1
    local TIMEFORMAT='%0R %0U %0S' # wall, user and system seconds
    mkdir -p "$build/corpus/$target" "$build/findings/$target"
    { time fuzz "$target"; } 2>"$build/logs/$target.time" || true
}
parallel=${FRASALINDA_FUZZ_JOBS:-1}
for target in "${targets[@]}"; do
    echo "== fuzz_$target: ${seconds} s (log: $build/logs/$target.log)"
    run "$target" &
    while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
done
wait

summary() { # TARGET: one line of figures from its log
    local log=$build/logs/$1.log
    local execs cov ft corp findings wall cpu
    execs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log")
    read -r wall cpu < <(awk '{ print $1, $2 + $3 }' "$build/logs/$1.time")
    read -r cov ft corp < <(grep -E '^#[0-9]+' "$log" | tail -1 |
        sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+\/[0-9a-zA-Z]+).*/\1 \2 \3/')
    findings=$(grep -c 'Test unit written to' "$log" || true)
    printf '| %-11s | %6s | %6s | %11s | %5s | %8s | %-10s | %8s |\n' "$1" "$wall" "$cpu" \
        "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$findings"
    # Every run, for the totals in docs/reliability.md.
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -u '+%F %H:%M')" "$1" "$wall" "$cpu" \
        "${execs:-?}" "${cov:-?}" "${ft:-?}" "$findings" >>"$build/logs/history.tsv"
}
echo
printf '| %-11s | %6s | %6s | %11s | %5s | %8s | %-10s | %8s |\n' target "wall s" "CPU s" executions \
    cov features corpus findings
printf '|%s|%s|%s|%s|%s|%s|%s|%s|\n' ------------- -------- -------- ------------- ------- \
    ---------- ------------ ----------
for target in "${targets[@]}"; do summary "$target"; done
echo "(wall and CPU seconds of each fuzzer; cov: code edges reached in the instrumented code;"
echo " features: libFuzzer's finer measure; findings: inputs it saved, crashes and slow ones)"

status=0
for target in "${targets[@]}"; do
    if grep -qE 'ERROR: libFuzzer|fuzz check failed|runtime error' "$build/logs/$target.log"; then
        status=1
        echo
        echo "== finding in fuzz_$target (log: $build/logs/$target.log)"
        grep -E -A2 'fuzz check failed|ERROR: |runtime error' "$build/logs/$target.log" | head -20
        ls "$build/findings/$target"
    fi
done

if [[ ${FRASALINDA_FUZZ_COVERAGE:-0} == 1 ]]; then
    bash "$root/fuzz/coverage.sh" "$build" "${targets[@]}"
fi
exit $status
