#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the mail client tests on every client: installs the large ones
# (Thunderbird, Evolution, KMail) besides the small ones scripts/test.sh
# installs, and what a user's change is made with (KDE's kwriteconfig5,
# Evolution's sources API for Python), builds the Debug tree, runs the tests labelled mail and prints the
# table that docs/mail-clients.md keeps. As root; a few hundred megabytes of
# packages the first time.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$root/scripts/ensure-packages.sh" cmake g++ make qt6-base-dev qt6-qpa-plugins \
    fonts-dejavu-core xvfb xauth xdotool x11-utils imagemagick python3 python3-pytest tmux \
    mutt neomutt claws-mail thunderbird evolution kmail dbus-daemon dbus-bin dbus-x11 \
    libkf5config-bin gir1.2-edataserver-1.2 python3-gi

build="$root/build-tests"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$(nproc)"

report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
(cd "$build" && FRASALINDA_MAIL_REPORT="$report" ctest --output-on-failure -L mail) || status=$?

# One row a client whose message test ran, in the order they ran.
python3 - "$report" <<'EOF'
import json
import sys

answer = {True: "yes", False: "no", None: "not reached"}
print("| client | version | set up by the command | composed and sent | quote on one line | accents |")
print("|---|---|---|---|---|---|")
with open(sys.argv[1], encoding="utf-8") as f:
    for line in f:
        row = json.loads(line)
        print(f"| {row['client']} | {row['version']} | {answer[row['set_up']]} | {answer[row['sent']]} "
              f"| {answer[row['one_line']]} | {answer[row['accents']]} |")
EOF
exit "$status"
