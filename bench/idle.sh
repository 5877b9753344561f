#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# idle.sh BUILD_DIR RESULTS_DIR SECONDS — run by bench/run.sh under xvfb-run.
#
# Leaves Frasalinda and bench/minimal_window alone for SECONDS (no input) and
# reports, for each (and for the minimal window with a label and a button, for
# scale), the CPU time used (all threads, from /proc schedstat and
# utime+stime) and the wake-ups (voluntary context switches of all threads).
# A second copy of Frasalinda runs under strace in the same window of time, to
# show when it woke and what it did then.
set -euo pipefail
build=$(cd "$1" && pwd) results=$2 seconds=$3
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=$build/app/frasalinda
minimal=$build/bench/minimal_window

work=$(mktemp -d "$build/idle.XXXXXX")
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for folder in measured traced baseline text runtime; do mkdir -p "$work/$folder"; done
chmod 700 "$work/runtime"
cp "$root"/data/sample/*.vlr "$work/measured/"
cp "$root"/data/sample/*.vlr "$work/traced/"
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime XDG_STATE_HOME=$work/state
unset FRASALINDA_CODEPAGE

(cd "$work/measured" && exec "$program") &
measured=$!
pids+=("$measured")
(cd "$work/baseline" && exec "$minimal") &
baseline=$!
pids+=("$baseline")
(cd "$work/text" && exec "$minimal" --text) &
text=$!
pids+=("$text")
# The program's own pid, not strace's: strace outlives a SIGTERM of its own.
# shellcheck disable=SC2016 # $$ is the inner shell's, which becomes the program
(cd "$work/traced" &&
    exec strace -f -ttt -qq -o "$work/trace" sh -c 'echo $$ >../traced.pid; exec "$0"' "$program") &
for _ in $(seq 100); do [[ -s $work/traced.pid ]] && break; sleep 0.1; done
pids+=("$(cat "$work/traced.pid")")

# Past start-up (the first firma.txt) before counting starts.
for _ in $(seq 300); do
    [[ -s $work/measured/firma.txt && -s $work/traced/firma.txt ]] && break
    sleep 0.1
done
sleep 5

# snapshot PID: "cpu_ns ticks wakeups involuntary threads", all threads summed.
snapshot() {
    local pid=$1 ns=0 vol=0 invol=0 threads=0 task
    for task in /proc/"$pid"/task/*; do
        read -r run _ <"$task/schedstat" || continue
        ns=$((ns + run))
        vol=$((vol + $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status")))
        invol=$((invol + $(awk '/^nonvoluntary_ctxt_switches/ { print $2 }' "$task/status")))
        threads=$((threads + 1))
    done
    # utime and stime, fields 14 and 15 of stat, count every thread of the process.
    local ticks
    ticks=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' /proc/"$pid"/stat)
    echo "$ns $ticks $vol $invol $threads"
}

start=$(date +%s.%N)
read -r m_ns0 m_t0 m_v0 m_i0 _ < <(snapshot "$measured")
read -r b_ns0 b_t0 b_v0 b_i0 _ < <(snapshot "$baseline")
read -r t_ns0 t_t0 t_v0 t_i0 _ < <(snapshot "$text")
sleep "$seconds"
read -r m_ns1 m_t1 m_v1 m_i1 m_threads < <(snapshot "$measured")
read -r b_ns1 b_t1 b_v1 b_i1 b_threads < <(snapshot "$baseline")
read -r t_ns1 t_t1 t_v1 t_i1 t_threads < <(snapshot "$text")
end=$(date +%s.%N)
hz=$(getconf CLK_TCK)

# What the traced copy did inside the window: its system calls grouped into
# bursts (a gap of more than a second starts a new one).
awk -v s="$start" -v e="$end" '
    $2 + 0 >= s && $2 + 0 <= e {
        t = $2 - s
        if (n == 0 || t - last > 1) { burst[++n] = t; calls[n] = 0; polls[n] = 0; what[n] = "" }
        last = t
        calls[n]++
        call = $3; sub(/\(.*/, "", call)
        if (call ~ /^(poll|ppoll|select|pselect6|epoll_wait|epoll_pwait)$/) polls[n]++
        if ($0 ~ /biblio\.vlr/ && what[n] !~ /biblio/) what[n] = what[n] " reads biblio.vlr;"
        if (call == "rename" && what[n] !~ /firma/) what[n] = what[n] " replaces firma.txt;"
    }
    END {
        printf "%d burst(s) of system calls:\n", n
        for (i = 1; i <= n; i++)
            printf "  at %6.1f s: %3d calls, %2d poll returns;%s\n", burst[i], calls[i], polls[i], what[i]
    }' "$work/trace" >"$work/bursts"

{
    echo "Idle: ${seconds} s without input (Xvfb, no window manager)"
    echo
    awk -v s="$seconds" -v hz="$hz" \
        -v mns=$((m_ns1 - m_ns0)) -v mt=$((m_t1 - m_t0)) -v mv=$((m_v1 - m_v0)) -v mi=$((m_i1 - m_i0)) \
        -v bns=$((b_ns1 - b_ns0)) -v bt=$((b_t1 - b_t0)) -v bv=$((b_v1 - b_v0)) -v bi=$((b_i1 - b_i0)) \
        -v tns=$((t_ns1 - t_ns0)) -v tt=$((t_t1 - t_t0)) -v tv=$((t_v1 - t_v0)) -v ti=$((t_i1 - t_i0)) \
        -v mth="$m_threads" -v bth="$b_threads" -v tth="$t_threads" '
    function ratio(a, b) { return b ? sprintf("%.1fx", a / b) : (a ? "inf" : "1x") }
    BEGIN {
        printf "| %-30s | %10s | %13s | %8s | %13s | %8s |\n", "", "Frasalinda", "minimal (base)", "ratio", "minimal+text", "ratio"
        printf "|%s|%s|%s|%s|%s|%s|\n", "--------------------------------", "------------", "----------------", "----------", "---------------", "----------"
        printf "| %-30s | %10.2f | %14.2f | %8s | %13.2f | %8s |\n", "CPU ms (schedstat)", mns / 1e6, bns / 1e6, ratio(mns, bns), tns / 1e6, ratio(mns, tns)
        printf "| %-30s | %10.0f | %14.0f | %8s | %13.0f | %8s |\n", "CPU ms (utime+stime)", mt * 1000 / hz, bt * 1000 / hz, ratio(mt, bt), tt * 1000 / hz, ratio(mt, tt)
        printf "| %-30s | %10d | %14d | %8s | %13d | %8s |\n", "wake-ups (voluntary switches)", mv, bv, ratio(mv, bv), tv, ratio(mv, tv)
        printf "| %-30s | %10d | %14d | %8s | %13d | %8s |\n", "involuntary switches", mi, bi, ratio(mi, bi), ti, ratio(mi, ti)
        printf "| %-30s | %10d | %14d | %8s | %13d | %8s |\n", "threads", mth, bth, "", tth, ""
        ticks = int(s / 60)
        if (ticks)
            printf "\nFrasalinda: %.1f wake-ups and %.2f ms CPU per one-minute tick (%d ticks)\n", mv / ticks, mns / 1e6 / ticks, ticks
    }'
    echo
    echo "The traced copy (strace -f) in the same ${seconds} s:"
    cat "$work/bursts"
} | tee "$results/idle.txt"
cp "$work/trace" "$results/idle-strace.txt"
