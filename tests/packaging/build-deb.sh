# shellcheck shell=bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the packaging tests: build_deb BUILD_DIR SCRATCH has cpack build
# the Debian package into SCRATCH/out and sets deb to its path; the tests
# expect exactly one package.
build_deb() {
    (cd "$1" && cpack -G DEB -B "$2/out") >"$2/cpack.log" 2>&1 ||
        { cat "$2/cpack.log"; exit 1; }
    local debs
    shopt -s nullglob
    debs=("$2"/out/frasalinda_*.deb)
    shopt -u nullglob
    [[ ${#debs[@]} -eq 1 ]] || { ls -R "$2/out"; echo "FAIL: expected one frasalinda_*.deb"; exit 1; }
    deb=${debs[0]}
    echo "Package: ${deb##*/}"
}
