#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# soak.sh BUILD_DIR RESULTS_DIR DAYS — run by bench/run.sh under xvfb-run.
#
# Runs Frasalinda for DAYS simulated days under a clock that goes a day a
# minute (faketime), one refresh a minute: with the sample library (44 quotes,
# so about 33 cycles of picks a day) and with a library of 1,000 quotes (about
# one and a half cycles a day). Every simulated six hours, and at the start and
# the end, it reads each program's resident memory, open files and threads from
# /proc; nothing of them may grow.
set -euo pipefail
build=$(cd "$1" && pwd) results=$2 days=$3
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=$build/app/frasalinda
speed=1440                          # simulated seconds per real second
sample_every=$((6 * 3600 / speed))  # real seconds between samples: six simulated hours

# On a memory file system when there is one: a refresh every 42 ms of real
# time must not wait for a busy disk's fsync.
if [[ -d /dev/shm && -w /dev/shm ]]; then
    work=$(mktemp -d /dev/shm/frasalinda-soak.XXXXXX)
else
    work=$(mktemp -d "$build/soak.XXXXXX")
fi
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/sample" "$work/thousand" "$work/runtime"
chmod 700 "$work/runtime"
cp "$root"/data/sample/*.vlr "$work/sample/"
cp "$root"/data/sample/sign.vlr "$work/thousand/"
awk 'BEGIN { RS = "\r\n" } $0 != "-.-" && $0 != "" { quote[n++] = $0 }
     END { for (i = 0; i < 1000; i++) printf "%s (%d)\r\n", quote[i % n], i + 1 }' \
    "$root/data/sample/biblio.vlr" >"$work/thousand/biblio.vlr"
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime XDG_STATE_HOME=$work/state
unset FRASALINDA_CODEPAGE

# start FOLDER: the program under the fast clock; prints the program's own pid
# (faketime runs it as a child).
start() {
    (cd "$1" && exec faketime -f "+0 x$speed" "$program") >/dev/null 2>&1 &
    local wrapper=$! child=""
    pids+=("$wrapper")
    for _ in $(seq 100); do
        child=$(ps -o pid= --ppid "$wrapper" | tr -d ' ' | head -n1)
        [[ -n $child ]] && break
        sleep 0.1
    done
    [[ -n $child ]] || { echo "soak: the program did not start in $1" >&2; exit 1; }
    pids+=("$child")
    echo "$child"
}

# figures PID: "rss_kib anon_kib fds threads"
figures() {
    local pid=$1
    [[ -d /proc/$pid ]] || { echo "soak: program $pid has ended" >&2; exit 1; }
    # shellcheck disable=SC2012 # the entries of /proc/PID/fd are numbers
    awk '/^VmRSS:/ { rss = $2 } /^RssAnon:/ { anon = $2 } /^Threads:/ { threads = $2 }
         END { printf "%d %d ", rss, anon; printf "%d\n", threads }' "/proc/$pid/status" |
        { read -r rss anon threads; echo "$rss $anon $(ls "/proc/$pid/fd" | wc -l) $threads"; }
}

declare -A pid_of
pid_of[sample]=$(start "$work/sample")
pid_of[thousand]=$(start "$work/thousand")

# Past start-up (the first firma.txt) and the first few refreshes.
for _ in $(seq 300); do
    [[ -s $work/sample/firma.txt && -s $work/thousand/firma.txt ]] && break
    sleep 0.1
done
sleep 2

samples=$((days * 4))
for name in sample thousand; do echo "0 $(figures "${pid_of[$name]}")" >"$work/$name.figures"; done
# Every write of firma.txt replaces the file: a new inode or time stamp is a
# new write. Polled, so a count that falls short is a lower bound.
python3 - "$((samples * sample_every))" "$work/sample/firma.txt" "$work/thousand/firma.txt" \
    >"$work/writes" <<'EOF_WATCH' &
import os, sys, time
end = time.monotonic() + float(sys.argv[1])
last, writes = {}, {path: 0 for path in sys.argv[2:]}
while time.monotonic() < end:
    for path in writes:
        try:
            info = os.stat(path)
        except FileNotFoundError:
            continue
        if last.get(path) != (info.st_ino, info.st_mtime_ns):
            last[path] = (info.st_ino, info.st_mtime_ns)
            writes[path] += 1
    time.sleep(0.004)
print(" ".join(str(writes[path] - 1) for path in sys.argv[2:]))
EOF_WATCH
watcher=$!
pids+=("$watcher")
began=$(date +%s)
for ((i = 1; i <= samples; i++)); do
    sleep "$sample_every"
    for name in sample thousand; do
        echo "$((i * 6)) $(figures "${pid_of[$name]}")" >>"$work/$name.figures"
    done
done
real_seconds=$(($(date +%s) - began))
wait "$watcher" || true
read -r writes_sample writes_thousand <"$work/writes"
minutes=$((real_seconds * speed / 60))

{
    echo "Soak: ${days} simulated days (faketime x${speed}: $real_seconds s real, about $minutes"
    echo "simulated minutes), a refresh a minute; firma.txt writes seen: $writes_sample (sample),"
    echo "$writes_thousand (1,000 quotes)"
    echo
    printf '| %-33s | %15s | %15s | %15s | %15s |\n' "" "RSS KiB" "anon. RSS KiB" "open files" "threads"
    printf '|%s|%s|%s|%s|%s|\n' "-----------------------------------" "-----------------" \
        "-----------------" "-----------------" "-----------------"
    for name in sample thousand; do
        label=$([[ $name == sample ]] && echo "sample (44 quotes)" || echo "1,000 quotes")
        read -r _ rss0 anon0 fds0 th0 < <(head -n1 "$work/$name.figures")
        read -r _ rss1 anon1 fds1 th1 < <(tail -n1 "$work/$name.figures")
        printf '| %-33s | %6d -> %-5d | %6d -> %-5d | %6d -> %-5d | %6d -> %-5d |\n' \
            "$label, start -> end" "$rss0" "$rss1" "$anon0" "$anon1" "$fds0" "$fds1" "$th0" "$th1"
        printf '| %-33s | %15d | %15d | %15d | %15d |\n' "  highest on the way" \
            "$(awk '$2 > m { m = $2 } END { print m }' "$work/$name.figures")" \
            "$(awk '$3 > m { m = $3 } END { print m }' "$work/$name.figures")" \
            "$(awk '$4 > m { m = $4 } END { print m }' "$work/$name.figures")" \
            "$(awk '$5 > m { m = $5 } END { print m }' "$work/$name.figures")"
    done
    echo
    for name in sample thousand; do
        echo "Every six simulated hours, $name (hours rss anon fds threads):"
        awk '{ printf "  %4d h: %6d %6d %3d %2d\n", $1, $2, $3, $4, $5 }' "$work/$name.figures"
    done
    echo
    for name in sample thousand; do
        [[ -d /proc/${pid_of[$name]} ]] && state="running" || state="ENDED"
        echo "$name: program $state at the end"
    done
} | tee "$results/soak.txt"
