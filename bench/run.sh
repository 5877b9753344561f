#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the benchmarks in build-bench/ and prints every figure:
#   1. quote work (Google Benchmark) against one plain read of the same library;
#   2. start-up to the main window mapped, and peak memory, against an empty Qt
#      Widgets window and against the main window's widgets without logic, under Xvfb;
#   3. idle CPU time and wake-ups over three minutes, against the same minimal program;
#   4. a soak: several simulated days under a fast clock, resident memory, open
#      files and threads at the start and the end;
#   5. the library import on inputs of 200 MB: peak resident memory and time.
# The figures also land in build-bench/results/. Run as root on a fresh Debian 12
# to have missing packages installed. Settings (environment):
#   FRASALINDA_BENCH_RUNS=11          start-up runs of each program
#   FRASALINDA_BENCH_IDLE_SECONDS=180 length of the idle measurement
#   FRASALINDA_BENCH_SOAK_DAYS=3      simulated days of the soak (a real minute each)
#   FRASALINDA_BENCH_ONLY="quotes startup idle soak library"   a subset
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-bench
results=$build/results
runs=${FRASALINDA_BENCH_RUNS:-11}
idle_seconds=${FRASALINDA_BENCH_IDLE_SECONDS:-180}
soak_days=${FRASALINDA_BENCH_SOAK_DAYS:-3}
only=" ${FRASALINDA_BENCH_ONLY:-quotes startup idle soak library} "

bash "$root/scripts/ensure-packages.sh" cmake g++ make qt6-base-dev qt6-qpa-plugins \
    fonts-dejavu-core xvfb xauth libbenchmark-dev libx11-dev strace faketime python3 valgrind

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFRASALINDA_BENCH=ON \
    -DFRASALINDA_TESTS=OFF >/dev/null
for target in frasalinda quote_bench minimal_window floor_window startup_probe frasalinda-library; do
    cmake --build "$build" -j"$(nproc)" --target "$target" >/dev/null
done
mkdir -p "$results"

{
    echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "CPU: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) CPUs online"
    echo "Memory: $(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"
    echo "Load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
    # shellcheck source=/dev/null # the machine's own
    echo "System: $(. /etc/os-release && echo "$PRETTY_NAME"), kernel $(uname -r)"
    echo "Qt: $(dpkg-query -W -f='${Version}' libqt6core6 2>/dev/null || echo unknown)," \
        "build type RelWithDebInfo"
} | tee "$results/machine.txt"

if [[ $only == *" quotes "* ]]; then
    echo
    echo "== Quote work =="
    # Repetitions interleaved at random, so that drift on a shared machine
    # falls on the baseline and the measured cases alike.
    (cd "$build" && ./bench/quote_bench --benchmark_enable_random_interleaving=true \
        --benchmark_color=false) | tee "$results/quotes.txt"
fi

if [[ $only == *" startup "* ]]; then
    echo
    echo "== Start-up =="
    xvfb-run -a -s "-screen 0 1024x768x24" bash "$root/bench/startup.sh" "$build" "$results" "$runs"
    echo
    echo "== Start-up instructions and peak memory against the floor =="
    xvfb-run -a -s "-screen 0 1024x768x24" bash "$root/bench/startup-instructions.sh" "$build" "$results" 2
fi

if [[ $only == *" idle "* ]]; then
    echo
    echo "== Idle (${idle_seconds} s) =="
    xvfb-run -a -s "-screen 0 1024x768x24" bash "$root/bench/idle.sh" "$build" "$results" "$idle_seconds"
fi

if [[ $only == *" soak "* ]]; then
    echo
    echo "== Soak (${soak_days} simulated days) =="
    xvfb-run -a -s "-screen 0 1024x768x24" bash "$root/bench/soak.sh" "$build" "$results" "$soak_days"
fi

if [[ $only == *" library "* ]]; then
    echo
    echo "== Library import (200 MB inputs) =="
    bash "$root/bench/library.sh" "$build" "$results"
    echo
    echo "== Library import by line end (16 MiB) =="
    bash "$root/bench/line-ends.sh" "$build" "$results"
fi

echo
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$results/machine.txt"
echo "Figures saved in $results"
