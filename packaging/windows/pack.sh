#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Packs the cross-built program: the portable zip and the per-user installer.
#
#   packaging/windows/pack.sh <build folder> <output folder>
#
# Writes <output>/frasalinda-<version>-windows-x64.zip, a folder of that name
# holding frasalinda.exe, the sample biblio.vlr and sign.vlr, LEEME.txt and
# LICENCIA.txt, and <output>/frasalinda-<version>-setup.exe.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || {
    echo "No project version in $build/CMakeCache.txt" >&2
    exit 1
}
name="frasalinda-$version-windows-x64"
stage="$out/$name"
rm -rf "$stage" "$out/$name.zip" "$out/frasalinda-$version-setup.exe"
mkdir -p "$stage"

# Text for Notepad: CR LF line ends; UTF-8 with a byte-order mark, which every
# Notepad since Windows XP reads as such, whatever the system code page.
as_windows_text() {
    printf '\xEF\xBB\xBF'
    sed -e 's/\r$//' -e 's/$/\r/' "$1"
}

cp "$build/app/frasalinda.exe" "$stage/"
# The sample is Windows-1252 with CR LF already: copied as it is.
cp "$root/data/sample/biblio.vlr" "$root/data/sample/sign.vlr" "$stage/"
sed "s/@VERSION@/$version/g" "$here/LEEME.txt" >"$stage/LEEME.tmp"
as_windows_text "$stage/LEEME.tmp" >"$stage/LEEME.txt"
rm "$stage/LEEME.tmp"
as_windows_text "$root/LICENSE" >"$stage/LICENCIA.txt"

# Same files, same zip: fixed times and no owner fields.
touch -d "@${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}" \
    "$stage" "$stage"/*
(cd "$out" && TZ=UTC zip -q -X -r "$name.zip" "$name")
echo "$out/$name.zip ($(du -h "$out/$name.zip" | cut -f1))"

makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" \
    -DOUTFILE="$out/frasalinda-$version-setup.exe" -DICON="$root/art/frasalinda.ico" \
    "$here/frasalinda.nsi"
echo "$out/frasalinda-$version-setup.exe ($(du -h "$out/frasalinda-$version-setup.exe" | cut -f1))"
