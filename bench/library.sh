#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# library.sh BUILD_DIR RESULTS_DIR — run by bench/run.sh.
#
# Peak memory (resident) and time of frasalinda-library --library-from on
# inputs of 200 MB, one at a time, against the same tool on a one-line file
# (the floor: Qt Core and the program's readers) and against one plain read of
# each file (wc -l), for scale. The cases:
#   distinct   one quote a line, all different: refused at the 32,768th;
#   repeated   the same 32,767 quotes of 500 bytes over and over: read whole,
#              the largest library there can be (16 MB) written;
#   nul-end    the same, with a NUL byte on the last line: read whole, refused;
#   one-line   no line end at all: refused once the line passes a quote.
set -euo pipefail
build=$(cd "$1" && pwd) results=$2
tool=$build/library/frasalinda-library
size=$((200 * 1000 * 1000))

work=$(mktemp -d "$build/library.XXXXXX")
trap 'rm -rf "$work"' EXIT

# make CASE FILE: writes one case's input of $size bytes.
make_input() {
    python3 - "$1" "$2" "$size" <<'EOF_PY'
import sys
case, path, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(path, "wb") as out:
    if case == "distinct":
        i, written = 0, 0
        while written < size:
            chunk = b"".join(b"Cita %d del mont\xc3\xb3n.\n" % n for n in range(i, i + 100000))
            out.write(chunk)
            written += len(chunk)
            i += 100000
    elif case in ("repeated", "nul-end"):
        block = b"".join(b"%05d " % n + b"x" * 494 + b"\n" for n in range(32767))
        for _ in range(size // len(block)):
            out.write(block)
        if case == "nul-end":
            out.write(b"\x00\n")
    elif case == "one-line":
        for _ in range(size // 1000000):
            out.write(b"y" * 1000000)
EOF_PY
}

# measure FILE: "<status> <seconds> <peak KiB> <wc -l seconds> <what it said>" of
# the tool on a fresh data folder.
measure() {
    rm -rf "$work/data"
    python3 - "$tool" "$work/data" "$1" <<'EOF_PY'
import resource, subprocess, sys, time
tool, data, source = sys.argv[1:4]
start = time.monotonic()
done = subprocess.run([tool, "--data", data, "--library-from", source],
                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
seconds = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
start = time.monotonic()
subprocess.run(["wc", "-l", source], stdout=subprocess.DEVNULL, check=True)
read = time.monotonic() - start
said = done.stderr.decode(errors="replace").strip().removeprefix("frasalinda-launcher: ")
print(done.returncode, "%.2f" % seconds, peak, "%.2f" % read, said[:70] or "-")
EOF_PY
}

printf 'Uno.\n' >"$work/floor.txt"
read -r _ seconds floor _ _ < <(measure "$work/floor.txt")
{
    printf '%-9s %6s %8s %8s %9s %7s  %s\n' case status seconds "wc -l s" "peak KiB" "x floor" said
    printf '%-9s %6s %8s %8s %9s %7s\n' floor 0 "$seconds" - "$floor" 1.00
    for case in distinct repeated nul-end one-line; do
        make_input "$case" "$work/input"
        read -r status seconds peak read_seconds said < <(measure "$work/input")
        printf '%-9s %6s %8s %8s %9s %7s  %s\n' "$case" "$status" "$seconds" "$read_seconds" \
            "$peak" "$(awk -v p="$peak" -v f="$floor" 'BEGIN { printf "%.2f", p / f }')" "$said"
        rm -f "$work/input"
    done
} | tee "$results/library.txt"
