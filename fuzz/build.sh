# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by scripts/fuzz.sh and bench/fuzz-speed.sh, with $root the checkout:
# installs what the fuzz build needs, configures it on the fuzz preset and
# builds the targets FRASALINDA_FUZZ_TARGETS names (all of them, as
# cmake/FuzzTargets.cmake lists them, by default) in build-fuzz/. Leaves
# their names in the array `targets` and the current folder at $root.
: "${root:?the checkout}"
bash "$root/scripts/ensure-packages.sh" cmake make qt6-base-dev libwayland-dev wayland-protocols \
    libxcb1-dev clang-14 libclang-rt-14-dev libfuzzer-14-dev llvm-14

# The fuzz preset of CMakePresets.json, which cmake reads in the current folder.
cd "$root" || return
cmake --preset fuzz >/dev/null
read -ra targets <<<"${FRASALINDA_FUZZ_TARGETS:-$(cat "$root/build-fuzz/fuzz/targets.txt")}"
cmake --build --preset fuzz -j2 --target "${targets[@]/#/fuzz_}" >/dev/null
