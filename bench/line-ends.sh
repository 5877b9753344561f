#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# line-ends.sh BUILD_DIR RESULTS_DIR [RUNS] — run by bench/run.sh.
#
# Time of frasalinda-library --library-from on the same 16 MiB of short quotes
# (the most different ones a library holds, 32,767, over and over) with each
# kind of line end: LF, CR LF and CR alone. Each the median of RUNS runs (5), with the ratio
# to LF: a kind of line end should cost no more than another.
set -euo pipefail
build=$(cd "$1" && pwd) results=$2 runs=${3:-5}
tool=$build/library/frasalinda-library

work=$(mktemp -d "$build/line-ends.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$tool" "$runs" <<'EOF_PY' | tee "$results/line-ends.txt"
import os, statistics, subprocess, sys, time
work, tool, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
ends = {"LF": b"\n", "CR LF": b"\r\n", "CR": b"\r"}
medians = {}
print(f"{'line end':<8} {'median s':>9} {'x LF':>6}")
for name, end in ends.items():
    source = os.path.join(work, "quotes.txt")
    block = b"".join(b"Cita %d del mont\xc3\xb3n." % n + end for n in range(32767))
    with open(source, "wb") as out:
        out.write(block * (16 * 1024 * 1024 // len(block)))
    times = []
    for _ in range(runs):
        data = os.path.join(work, "data")
        subprocess.run(["rm", "-rf", data], check=True)
        start = time.monotonic()
        subprocess.run([tool, "--data", data, "--library-from", source],
                       stdout=subprocess.DEVNULL, check=True)
        times.append(time.monotonic() - start)
    medians[name] = statistics.median(times)
    print(f"{name:<8} {medians[name]:>9.3f} {medians[name] / medians['LF']:>6.2f}")
EOF_PY
