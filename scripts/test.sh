#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Frasalinda with its tests and runs the whole suite, through the
# presets of CMakePresets.json (fuzz, dev, asan; windows when a Qt for Windows
# is there). Its output ends with ctest's summary.
#
#   scripts/test.sh           everything, as CI does
#   scripts/test.sh --quick   the dev build alone and what needs no display:
#                             the in-process suites and the source checks
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quick=0
case ${1:-} in
--quick) quick=1 ;;
"") ;;
*)
    echo "usage: scripts/test.sh [--quick]" >&2
    exit 2
    ;;
esac
# cmake --preset reads CMakePresets.json in the current folder.
cd "$root"

# What the build needs, and the quick run's tests: the in-process suites (on
# the offscreen platform, in DejaVu), the source checks, the mail-client
# set-up on the clients' settings files, the library import and the changelog.
# Activation on Wayland speaks xdg-activation-v1 (libwayland-client, and the
# protocol from wayland-protocols).
bash "$root/scripts/ensure-packages.sh" cmake g++ make qt6-base-dev qt6-qpa-plugins pandoc \
    libwayland-dev wayland-protocols libxcb1-dev fonts-dejavu-core
bash "$root/scripts/ensure-packages.sh" git clang-format shellcheck pyflakes3 python3 python3-pytest
# The mail-client set-up's tests: mutt and neomutt read their settings back;
# Evolution's settings schemas hold its wrap width (evolution-common) and its
# default identity (evolution-data-server-common); setfacl gives a settings
# file an access list the set-up must keep; the mailsetup package's tests are
# pytest tables and hypothesis properties.
bash "$root/scripts/ensure-packages.sh" mutt neomutt evolution-common evolution-data-server-common \
    python3-gi libglib2.0-bin python3-hypothesis acl
# A real quote collection for the library import: Debian's Spanish fortunes;
# and dpkg reads the Debian changelog made from CHANGELOG.md back.
bash "$root/scripts/ensure-packages.sh" fortunes-es dpkg-dev

# The notification area: trayer, tint2 and xfce4-panel hold a system tray on
# X11; lxqt-panel, and waybar's tray on sway, are StatusNotifierItem hosts,
# read over D-Bus with GLib's bindings; xfce4-session and xfwm4 make a whole
# Xfce login around xfce4-panel.
bash "$root/scripts/ensure-packages.sh" trayer tint2 xfce4-panel lxqt-panel waybar python3-gi \
    xfce4-session xfwm4

jobs=$(nproc)

if ((quick)); then
    cmake --preset dev >/dev/null
    cmake --build --preset dev -j"$jobs"
    ctest --preset quick -j"$jobs"
    exit
fi

# The end-to-end scenarios under Xvfb and the packaging tests.
bash "$root/scripts/ensure-packages.sh" xvfb xauth xdotool x11-utils openbox imagemagick faketime \
    desktop-file-utils appstream file man-db groff-base claws-mail tmux lintian

# The end-to-end scenarios run on pytest; the screen reader scenarios read the
# program over AT-SPI, on a D-Bus session of their own. eu-stack gives the
# stacks in the record of a window that is slow to come.
bash "$root/scripts/ensure-packages.sh" python3-pyatspi at-spi2-core dbus-daemon dbus-bin elfutils
# The users the scenarios make to run programs as go with the test command,
# however it ends (tests/e2e/users.py; ctest's e2e_test_users_removed too).
trap '/usr/bin/python3 "$root/tests/e2e/users.py" --remove >/dev/null 2>&1 || true' EXIT

# The Wayland scenarios run the program natively on sway (headless, as a user
# made for the test), with grim for the screenshots, and on GNOME's mutter
# (headless).
bash "$root/scripts/ensure-packages.sh" sway grim mutter qt6-wayland

# The fuzz targets are built by clang, with libFuzzer.
bash "$root/scripts/ensure-packages.sh" clang-14 libclang-rt-14-dev libfuzzer-14-dev

# The fuzz targets (AddressSanitizer and UndefinedBehaviorSanitizer with
# libFuzzer); the suite runs each on its corpus and fuzzes it for a few seconds.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"

cmake --preset dev -DFRASALINDA_FUZZ_BUILD="$root/build-fuzz" >/dev/null
cmake --build --preset dev -j"$jobs"

# The same suites built with AddressSanitizer and UndefinedBehaviorSanitizer,
# so that a memory error fails the run; the end-to-end, packaging and
# mail-client set-up (a Python program) tests use the normal build only. Leak
# checking is off (the asan test preset): the suites stand in for the end of
# the program by throwing through Qt's event dispatch, which Qt does not unwind
# cleanly, and the program itself ends with _exit.
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"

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

# The whole suite last, so that the output ends with its summary. Real
# clients, panels and compositors on two busy cores now and then miss a
# bound once (a Claws Mail slow to quit, a bus slow to start): a test that
# fails is run once more, and fails the run when it fails again.
ctest --preset dev -j"$jobs" --repeat until-pass:2
