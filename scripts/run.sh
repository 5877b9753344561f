#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Frasalinda and runs it, through its launcher, on a per-user copy of
# the sample data folder.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$root/scripts/ensure-packages.sh" cmake g++ make qt6-base-dev qt6-qpa-plugins pandoc \
    libwayland-dev wayland-protocols libxcb1-dev fonts-dejavu-core

# The release preset of CMakePresets.json (build-release/), which cmake reads
# in the current folder.
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"

# The same launcher the desktop entry starts: it runs the program in the
# per-user data folder, made from data/sample/ on first use; never in the repository.
launcher="$root/build-release/frasalinda-launcher"
case ${XDG_DATA_HOME:-} in
/*) data="$XDG_DATA_HOME/frasalinda" ;;
*) data="$HOME/.local/share/frasalinda" ;;
esac
echo "Data folder: $data (firma.txt is written there)"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display: the program runs without its window (--sin-ventana) and keeps firma.txt up to date until it is stopped."
fi
exec "$launcher"
