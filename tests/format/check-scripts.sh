#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Our shell and Python checked by their linters, every finding a failure.
# check-scripts.sh shellcheck|pyflakes SOURCE_DIR [GENERATED_SCRIPT...]
# The generated scripts (the launcher, configured) are checked as installed.
set -euo pipefail
linter=$1
cd "$2"
shift 2
case $linter in
shellcheck)
    command -v shellcheck >/dev/null || { echo "SKIP: shellcheck is not installed"; exit 77; }
    mapfile -t files < <(git ls-files '*.sh' .ci/run 2>/dev/null || find . -name '*.sh')
    files+=("$@")
    ((${#files[@]})) || { echo "no shell scripts found"; exit 1; }
    shellcheck "${files[@]}"
    ;;
pyflakes)
    command -v pyflakes3 >/dev/null || { echo "SKIP: pyflakes3 is not installed"; exit 77; }
    mapfile -t files < <(git ls-files '*.py' 2>/dev/null || find . -name '*.py')
    ((${#files[@]})) || { echo "no Python sources found"; exit 1; }
    pyflakes3 "${files[@]}"
    ;;
*)
    echo "unknown linter $linter" >&2
    exit 2
    ;;
esac
echo "${#files[@]} files pass $linter"
