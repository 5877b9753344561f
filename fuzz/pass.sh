#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# fuzz/pass.sh BINARY CORPUS DICTIONARY SECONDS: the test command's short fuzz
# pass. Runs every input of CORPUS (seeds and regression inputs), then fuzzes
# from them for SECONDS. New inputs and findings go to a scratch folder, so
# the repository's corpus is never written. Fails on any finding.
set -euo pipefail
binary=$1 corpus=$2 dictionary=$3 seconds=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/new" "$work/findings"
if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$binary" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 -dict="$dictionary" \
    -artifact_prefix="$work/findings/" "$work/new" "$corpus" >"$work/log" 2>&1; then
    grep -E '^#[0-9]+.*DONE|stat::number_of_executed_units' "$work/log"
    exit 0
fi
tail -n 60 "$work/log"
for finding in "$work"/findings/*; do
    [[ -e $finding ]] || continue
    echo "finding $(basename "$finding"), bytes:"
    od -An -tx1 "$finding" | head -n 20
done
exit 1
