#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# lintian-test.sh BUILD_DIR: cpack builds the Debian package, and lintian
# --pedantic, as a packager runs it (not as root: as the user nobody when
# started by root), must find no error and no warning in it. Its notes and
# pedantic remarks are printed for whoever reads the log.
# Exits 77 (skipped) when a tool the check needs is missing.
set -euo pipefail
build=$(cd "$1" && pwd)
# shellcheck source=tests/packaging/build-deb.sh
source "$(dirname "${BASH_SOURCE[0]}")/build-deb.sh"

for tool in cpack lintian dpkg-deb dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/frasalinda-lintian.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

build_deb "$build" "$scratch"

lintian=(lintian --pedantic --display-info --display-experimental --fail-on "error,warning")
mkdir "$scratch/home"
if [[ $(id -u) -eq 0 ]]; then
    command -v setpriv >/dev/null || { echo "SKIP: setpriv is not installed"; exit 77; }
    chmod 755 "$scratch" "$scratch/out"
    chown nobody "$scratch/home"
    lintian=(setpriv --reuid=nobody --regid=nogroup --clear-groups
        env HOME="$scratch/home" TMPDIR="$scratch/home" "${lintian[@]}")
else
    lintian=(env HOME="$scratch/home" TMPDIR="$scratch/home" "${lintian[@]}")
fi
status=0
"${lintian[@]}" "$deb" || status=$?
if ((status != 0)); then
    echo "FAIL: lintian --pedantic finds errors or warnings in the package (status $status)"
    exit 1
fi
echo "lintian --pedantic: no error and no warning"
