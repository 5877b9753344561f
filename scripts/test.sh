#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Frasalinda with its tests and runs the whole suite.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$root/scripts/ensure-packages.sh" cmake g++ make qt6-base-dev qt6-qpa-plugins \
    fonts-dejavu-core xvfb xauth xdotool x11-utils openbox imagemagick faketime \
    desktop-file-utils appstream dpkg-dev file man-db groff-base mutt tmux clang-format git \
    libglib2.0-bin

# The end-to-end tests' harness is Python, standard library only; the screen
# reader scenarios read the program over AT-SPI, on a D-Bus session of their own.
bash "$root/scripts/ensure-packages.sh" python3 python3-pyatspi at-spi2-core dbus-daemon dbus-bin

# A real quote collection for the library import: Debian's Spanish fortunes.
bash "$root/scripts/ensure-packages.sh" fortunes-es

# The fuzz targets are built by clang, with libFuzzer.
bash "$root/scripts/ensure-packages.sh" clang-14 libclang-rt-14-dev libfuzzer-14-dev

jobs=$(nproc)

# The fuzz targets (AddressSanitizer and UndefinedBehaviorSanitizer with
# libFuzzer); the suite runs each on its corpus and fuzzes it for a few seconds.
fuzzing="$root/build-fuzz"
cmake -S "$root" -B "$fuzzing" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DFRASALINDA_FUZZ=ON -DFRASALINDA_TESTS=OFF >/dev/null
cmake --build "$fuzzing" -j"$jobs" --target fuzz_textchannel fuzz_codepage fuzz_stylestore \
    fuzz_quotes fuzz_signature

build="$root/build-tests"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DFRASALINDA_FUZZ_BUILD="$fuzzing" >/dev/null
cmake --build "$build" -j"$jobs"

# The same suites built with AddressSanitizer and UndefinedBehaviorSanitizer,
# so that a memory error fails the run; the end-to-end and packaging tests use
# the normal build only. Leak checking is off: the suites stand in for the end
# of the program by throwing through Qt's event dispatch, which Qt does not
# unwind cleanly, and the program itself ends with _exit.
sanitized="$root/build-asan"
cmake -S "$root" -B "$sanitized" -DCMAKE_BUILD_TYPE=Debug -DFRASALINDA_SANITIZE=ON >/dev/null
cmake --build "$sanitized" -j"$jobs"
(cd "$sanitized" &&
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --output-on-failure -j"$jobs" -LE 'e2e|packaging')

# The Windows build under Wine: when a Qt for Windows has been built
# (scripts/windows.sh, once, about 40 minutes), its suites, packing and
# end-to-end scenarios run here too; without one (CI) they are skipped.
if bash "$root/scripts/windows.sh" --qt-cached >/dev/null 2>&1; then
    bash "$root/scripts/windows.sh" --no-qt-build
else
    echo "Skipping the Windows build and its suites under Wine: no Qt for Windows in" \
        "${XDG_CACHE_HOME:-$HOME/.cache}/frasalinda. Run scripts/windows.sh once (as root;" \
        "it builds that Qt in about 40 minutes); scripts/test.sh runs them from then on."
fi

# The whole suite last, so that the output ends with its summary.
cd "$build"
ctest --output-on-failure -j"$jobs"
