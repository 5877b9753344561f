#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer run silently (/S) in a scratch Wine prefix, as a user
# would get it: the installed files, the user's own data kept, the Start-menu
# shortcut working in the data folder, a start from that shortcut writing
# firma.txt there, and an uninstall that leaves the user's files.
#
#   windows-installer.sh <setup.exe> <the zip's folder> <sample data folder>
#
# WINEPREFIX names a made prefix, copied for the test (quicker than making one).
# Exit 77 (skipped) when the installer has not been built.
set -euo pipefail
setup=$1
packed=$2
sample=$3
if [[ ! -f $setup ]]; then
    echo "SKIP: no installer at $setup (scripts/windows.sh makes it)"
    exit 77
fi
base=${WINEPREFIX:?WINEPREFIX must name a made Wine prefix}
# One X server for the whole run: Wine's desktop process, started by the
# installer, serves the program's windows later on.
if [[ -z ${FRASALINDA_INSTALLER_DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" \
        env FRASALINDA_INSTALLER_DISPLAY=1 bash "$0" "$@"
fi

scratch=$(mktemp -d /tmp/frasalinda-installer-XXXXXX)
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
cp -a "$base" "$WINEPREFIX"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
check_file() { # PATH [EXPECTED-FILE]
    if [[ ! -f $1 ]]; then
        fail "missing: $1"
    elif [[ $# -eq 2 ]] && ! cmp -s "$1" "$2"; then
        fail "$1 differs from $2"
    fi
}

user="$WINEPREFIX/drive_c/users/$(id -un)"
programs="$user/AppData/Local/Programs/Frasalinda"
data="$user/AppData/Roaming/Frasalinda"
menu="$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"

# The user's own signature is there before the installation.
mkdir -p "$data"
printf 'Ana\r\n' >"$data/sign.vlr"

wine "$setup" /S
timeout 120 wineserver -w

check_file "$programs/frasalinda.exe" "$packed/frasalinda.exe"
check_file "$programs/LEEME.txt" "$packed/LEEME.txt"
check_file "$programs/LICENCIA.txt" "$packed/LICENCIA.txt"
check_file "$programs/desinstalar.exe"
check_file "$data/biblio.vlr" "$sample/biblio.vlr"
[[ $(cat "$data/sign.vlr") == $'Ana\r' ]] || fail "the user's sign.vlr was replaced"
[[ ! -e "$menu/StartUp/Frasalinda.lnk" ]] || fail "start at login is optional, off in a silent install"
check_file "$menu/Frasalinda.lnk"

# The shortcut's target and working folder, from its string data.
shortcut=$(python3 - "$menu/Frasalinda.lnk" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 20)[0]
pos = 76
if flags & 0x1:  # an item ID list
    pos += 2 + struct.unpack_from("<H", data, pos)[0]
target = ""
if flags & 0x2:  # link info: the target's local path
    size, header = struct.unpack_from("<II", data, pos)[:2]
    local = struct.unpack_from("<I", data, pos + 16)[0]
    target = data[pos + local:data.index(b"\0", pos + local)].decode("cp1252")
    pos += size
strings = []
for bit in (0x4, 0x8, 0x10, 0x20, 0x40):  # name, relative path, working folder, arguments, icon
    if flags & bit:
        count = struct.unpack_from("<H", data, pos)[0]
        unicode = flags & 0x80
        length = count * (2 if unicode else 1)
        raw = data[pos + 2:pos + 2 + length]
        strings.append((bit, raw.decode("utf-16-le" if unicode else "cp1252")))
        pos += 2 + length
working = dict(strings).get(0x10, "")
print(target.rstrip("\0"))
print(working.rstrip("\0"))
PY
)
target=$(sed -n 1p <<<"$shortcut")
working=$(sed -n 2p <<<"$shortcut")
expected_working=$(wine winepath -w "$data" 2>/dev/null | tr -d '\r\0')
expected_target=$(wine winepath -w "$programs/frasalinda.exe" 2>/dev/null | tr -d '\r\0')
[[ ${target,,} == "${expected_target,,}" ]] || fail "shortcut target: '$target', expected '$expected_target'"
[[ ${working,,} == "${expected_working,,}" ]] || fail "shortcut working folder: '$working', expected '$expected_working'"

# A start from the shortcut: the program works in the data folder, where it
# writes firma.txt before its window shows.
start_from_shortcut() {
    local link
    link=$(wine winepath -w "$1" 2>/dev/null | tr -d '\r\0')
    wine start "$link"
    local waited=0
    until [[ -n $(xdotool search --onlyvisible --name '^Frasalinda$' 2>/dev/null) ]]; do
        sleep 0.2
        waited=$((waited + 1))
        ((waited < 150)) || return 1
    done
}
if ! start_from_shortcut "$menu/Frasalinda.lnk"; then
    fail "no main window from the Start-menu shortcut"
fi
wineserver -k 2>/dev/null || true
timeout 30 wineserver -w || true
separator=$(printf -- '-%.0s' $(seq 48))
credit=$(printf 'Frasalinda \xA9 Ve-LoRu - una cita distinta cada d\xEDa')
if [[ ! -f $data/firma.txt ]]; then
    fail "no firma.txt in the data folder after a start from the shortcut"
else
    head -c 7 "$data/firma.txt" | cmp -s - <(printf 'Ana\r\n\r\n') || fail "firma.txt does not start with the user's signature"
    tail -c $((${#credit} + 2)) "$data/firma.txt" | cmp -s - <(printf '%s\r\n' "$credit") ||
        fail "firma.txt does not end with the credit line in Windows-1252"
    grep -q -- "$separator" "$data/firma.txt" || fail "firma.txt has no separator"
fi

# The uninstaller leaves the user's files.
# The uninstaller copies itself to a temporary folder and runs from there.
wine "$programs/desinstalar.exe" /S
timeout 120 wineserver -w
sleep 1
timeout 120 wineserver -w
[[ ! -e $programs/frasalinda.exe ]] || fail "the uninstaller left frasalinda.exe"
[[ ! -e "$menu/Frasalinda.lnk" ]] || fail "the uninstaller left the Start-menu shortcut"
[[ $(cat "$data/sign.vlr") == $'Ana\r' ]] || fail "the uninstaller touched sign.vlr"
check_file "$data/biblio.vlr" "$sample/biblio.vlr"
check_file "$data/firma.txt"
if wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Frasalinda' >/dev/null 2>&1; then
    fail "the uninstaller left its entry in the registry"
fi

if ((failures)); then
    echo "FAIL installer: $failures check(s) failed"
    exit 1
fi
echo "PASS installer"
