#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Formats every C++ source of the repository as .clang-format says, in place
# (the test `format` checks the same files).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash "$root/scripts/ensure-packages.sh" clang-format git
mapfile -t files < <(git ls-files '*.cpp' '*.h')
clang-format -i "${files[@]}"
echo "${#files[@]} files formatted; git diff shows what changed"
