#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# fuzz/coverage.sh FUZZ_BUILD TARGET...: replays each target's corpus (the
# seeds and regression inputs in fuzz/corpus/ and what runs kept in
# FUZZ_BUILD/corpus/) once in a coverage build, build-fuzz-coverage/, and
# prints the share of lines, branches and functions of the code the target
# drives that the corpus reaches. Run by scripts/fuzz.sh with FRASALINDA_FUZZ_COVERAGE=1.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fuzzing=$1
shift
build=$root/build-fuzz-coverage
# The fuzz-coverage preset of CMakePresets.json, read in the current folder.
cd "$root"
cmake --preset fuzz-coverage >/dev/null
fuzzers=()
for target in "$@"; do fuzzers+=("fuzz_$target"); done
cmake --build --preset fuzz-coverage -j2 --target "${fuzzers[@]}" >/dev/null

sources() { # TARGET: the files of the program that the target drives
    case $1 in
    textchannel) echo platform/TextChannel.cpp ;;
    codepage) echo platform/CodePage.cpp ;;
    stylestore) echo signature/StyleStore.cpp platform/TextChannel.cpp platform/FileReplacementPosix.cpp ;;
    quotes) echo quotes/QuoteLibrary.cpp platform/TextChannel.cpp ;;
    signature) echo signature/SignatureFile.cpp platform/TextChannel.cpp platform/FileReplacementPosix.cpp ;;
    cyclestore) echo quotes/CycleStore.cpp quotes/PickCycle.cpp ;;
    esac
}

mkdir -p "$build/profiles"
for target in "$@"; do
    rm -f "$build/profiles/$target".*
    corpora=("$root/fuzz/corpus/$target")
    [[ -d $fuzzing/corpus/$target ]] && corpora=("$fuzzing/corpus/$target" "${corpora[@]}")
    # -runs=0: every input once, nothing new.
    LLVM_PROFILE_FILE="$build/profiles/$target.profraw" "$build/fuzz/fuzz_$target" -runs=0 \
        "${corpora[@]}" >"$build/profiles/$target.log" 2>&1
    llvm-profdata-14 merge -sparse -o "$build/profiles/$target.profdata" \
        "$build/profiles/$target.profraw"
    echo
    echo "== fuzz_$target: source coverage of its corpus"
    # shellcheck disable=SC2046
    llvm-cov-14 report "$build/fuzz/fuzz_$target" -instr-profile="$build/profiles/$target.profdata" \
        $(for file in $(sources "$target"); do echo "$root/$file"; done) |
        sed "s|$root/||"
done
