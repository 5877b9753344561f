#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ensure-packages-lock-test.sh SOURCE_DIR: scripts/ensure-packages.sh while
# another package manager holds apt's lock (an fcntl lock on lock-frontend, as
# apt and dpkg take it), with the real apt-get pointed at a scratch state
# folder, so that the system's own apt is neither locked nor changed. A lock
# let go within the bound is waited for; one held past it fails with one clear
# line.
set -euo pipefail
source=$(cd "$1" && pwd)
if [[ $(id -u) -ne 0 ]]; then
    echo "SKIP: apt-get install runs as root only"
    exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/frasalinda-apt-lock.XXXXXX")
holder=
trap '[[ -n $holder ]] && kill "$holder" 2>/dev/null; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/dpkg/updates" "$scratch/lists/partial" "$scratch/cache/archives/partial" \
    "$scratch/sources.list.d"
: >"$scratch/dpkg/status"
: >"$scratch/sources.list"
export ENSURE_PACKAGES_APT_OPTIONS="-o Dir::State::status=$scratch/dpkg/status
 -o Dir::State::Lists=$scratch/lists -o Dir::Cache=$scratch/cache
 -o Dir::Etc::sourcelist=$scratch/sources.list -o Dir::Etc::sourceparts=$scratch/sources.list.d"
ENSURE_PACKAGES_APT_OPTIONS=$(tr '\n' ' ' <<<"$ENSURE_PACKAGES_APT_OPTIONS")
# A package no archive has: once apt gets the lock, it fails on the name.
package=frasalinda-test-no-such-package
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# hold SECONDS: apt's lock held by another process for that long; the file
# "released" appears once it is let go.
hold() {
    rm -f "$scratch/released" "$scratch/held"
    python3 -c '
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o640)
fcntl.lockf(fd, fcntl.LOCK_EX)
open(sys.argv[2] + "/held", "w").close()
time.sleep(float(sys.argv[3]))
open(sys.argv[2] + "/released", "w").close()
' "$scratch/dpkg/lock-frontend" "$scratch" "$1" &
    holder=$!
    while [[ ! -e $scratch/held ]]; do sleep 0.1; done
}

# Let go within the bound: waited for, said once, then apt goes on.
hold 4
status=0
ENSURE_PACKAGES_LOCK_WAIT=120 bash "$source/scripts/ensure-packages.sh" "$package" \
    >"$scratch/out" 2>"$scratch/err" || status=$?
[[ -e $scratch/released ]] || fail "the script ended while the lock was still held: $(cat "$scratch/err")"
grep -q "^Another package manager holds apt's lock (Could not get lock $scratch/dpkg/lock-frontend" \
    "$scratch/err" || fail "no word of the wait: $(cat "$scratch/err")"
[[ $(grep -c "^Another package manager" "$scratch/err") -eq 1 ]] || fail "the wait said more than once"
grep -q "Unable to locate package $package" "$scratch/err" ||
    fail "apt did not go on once the lock was let go: $(cat "$scratch/err")"
! grep -q "still holds" "$scratch/err" || fail "failed at the bound it never reached"
((status != 0)) || fail "an unknown package installed"
wait "$holder" || true
holder=

# Held past the bound: one clear line, status 1.
hold 60
status=0
ENSURE_PACKAGES_LOCK_WAIT=3 bash "$source/scripts/ensure-packages.sh" "$package" \
    >"$scratch/out" 2>"$scratch/err" || status=$?
((status == 1)) || fail "status $status at the bound, not 1"
[[ ! -e $scratch/released ]] || fail "the lock was let go before the bound"
tail -n1 "$scratch/err" | grep -q "^ensure-packages.sh: another package manager still holds apt's lock after 3 s (Could not get lock $scratch/dpkg/lock-frontend.*); nothing installed: run again once it is done$" ||
    fail "the last line at the bound: $(cat "$scratch/err")"

((failures == 0)) || exit 1
echo "ensure-packages.sh waits for apt's lock up to its bound"
