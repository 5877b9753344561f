#!/usr/bin/env bash
# Builds Frasalinda and runs it on a per-user copy of the sample data folder.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$root/scripts/ensure-packages.sh" cmake g++ make qt6-base-dev qt6-qpa-plugins \
    fonts-dejavu-core xvfb xauth

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFRASALINDA_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)"

# The program works in its working directory; never in the repository itself.
data="${XDG_DATA_HOME:-$HOME/.local/share}/frasalinda"
if [[ ! -d "$data" ]]; then
    mkdir -p "$data"
    cp -n "$root/data/sample/biblio.vlr" "$root/data/sample/sign.vlr" "$data/"
    echo "Created the data folder from the sample: $data"
fi
echo "Data folder: $data (firma.txt is written there)"

cd "$data"
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    exec "$root/build/app/frasalinda"
fi
echo "No display: running under Xvfb (xvfb-run); the program keeps firma.txt up to date until it is stopped."
exec xvfb-run -a -s "-screen 0 1024x768x24" "$root/build/app/frasalinda"
