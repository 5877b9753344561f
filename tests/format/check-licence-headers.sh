#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source names its licence in one SPDX line at its top (after a #! or
# an XML declaration), so a file copied out of the project still says it.
# check-licence-headers.sh SOURCE_DIR
set -euo pipefail
cd "$1"
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.ui' '*.sh' '*.py' '*.cmake' '*.in' \
    'CMakeLists.txt' '*/CMakeLists.txt' .ci/run 2>/dev/null ||
    find . \( -name '*.cpp' -o -name '*.h' -o -name '*.ui' -o -name '*.sh' -o -name '*.py' \
        -o -name '*.cmake' -o -name '*.in' -o -name CMakeLists.txt \) -not -path './build*')
((${#files[@]})) || { echo "no sources found"; exit 1; }
missing=0
for file in "${files[@]}"; do
    if ! head -n 2 "$file" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later'; then
        echo "no SPDX licence line at the top of $file"
        missing=1
    fi
done
((missing == 0)) && echo "${#files[@]} sources name their licence"
exit "$missing"
