#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# system-sources-test.sh SOURCE_DIR: frasalinda_system_sources() in a small
# project of its own, configured for Linux, Windows, FreeBSD and a system
# with no POSIX layer: each takes its own files, Linux its Linux file before
# the POSIX one, and a system without a file of its own stops the configure.
set -euo pipefail
source=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/frasalinda-system-sources.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

mkdir "$scratch/project"
cd "$scratch/project"
# A: one file for each kind of system; B: POSIX and Windows; C: Linux and Windows.
touch ALinux.cpp APosix.cpp AWindows.cpp BPosix.cpp BWindows.cpp CLinux.cpp CWindows.cpp
cat >CMakeLists.txt <<EOF_CMAKE
cmake_minimum_required(VERSION 3.25)
project(probe NONE)
include($source/cmake/SystemSources.cmake)
add_library(probe INTERFACE)
frasalinda_system_sources(probe \${STEMS})
get_target_property(sources probe SOURCES)
message(STATUS "chosen: \${sources}")
EOF_CMAKE

# configure SYSTEM STEMS: the files chosen, or the error, on one line.
configure() {
    rm -rf build
    local system=()
    [[ $1 == host ]] || system=("-DCMAKE_SYSTEM_NAME=$1")
    cmake -S . -B build "${system[@]}" "-DSTEMS=$2" 2>&1 | tr -s ' \n' '  ' || true
}
# case SYSTEM STEMS EXPECTED: EXPECTED is in what the configure says.
case_() {
    local said
    said=$(configure "$1" "$2")
    [[ $said == *"$3"* ]] || fail "$1, $2: expected \"$3\"; cmake said: $said"
}

if [[ $(uname -s) == Linux ]]; then
    case_ host "A;B;C" "chosen: ALinux.cpp;BPosix.cpp;CLinux.cpp"
fi
case_ Windows "A;B;C" "chosen: AWindows.cpp;BWindows.cpp;CWindows.cpp"
case_ FreeBSD "A;B" "chosen: APosix.cpp;BPosix.cpp"
case_ FreeBSD "A;C" "C: no implementation file for FreeBSD (looked for C{Posix}.cpp)"
case_ Generic "A" "There are implementation files for Windows, Linux and POSIX systems only, not for Generic"

if ((failures)); then
    echo "$failures case(s) failed"
    exit 1
fi
echo "frasalinda_system_sources() chose every system's files and stopped where there were none"
