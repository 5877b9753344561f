#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages named on the command line that are not there yet.
# Run by run.sh and test.sh so that each works on a fresh Debian 12 machine.
#
# Another package manager at work (unattended upgrades, an install in another
# terminal) holds apt's lock: apt is tried again every few seconds for up to
# ENSURE_PACKAGES_LOCK_WAIT seconds (600), and only then does this fail.
# ENSURE_PACKAGES_APT_OPTIONS: more options for apt-get (its tests point its
# lock and lists at a scratch folder with them).
set -euo pipefail

wait_bound=${ENSURE_PACKAGES_LOCK_WAIT:-600}
read -r -a apt_options <<<"${ENSURE_PACKAGES_APT_OPTIONS:-}"

missing=()
for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

# apt_get ARGS...: apt-get with ARGS, tried again while another package manager
# holds the lock, up to the bound; its other failures end the script.
deadline=$((SECONDS + wait_bound))
announced=0
apt_get() {
    local errors status
    while :; do
        errors=$(mktemp)
        status=0
        apt-get "${apt_options[@]}" "$@" 2>"$errors" >/dev/null || status=$?
        if ((status == 0)); then
            rm -f "$errors"
            return 0
        fi
        if ! grep -q -e "Could not get lock" -e "Unable to acquire the dpkg frontend lock" \
            -e "Unable to lock directory" "$errors"; then
            cat "$errors" >&2
            rm -f "$errors"
            exit "$status"
        fi
        local held
        held=$(grep -m1 -o "Could not get lock.*" "$errors" || grep -m1 "lock" "$errors")
        rm -f "$errors"
        if ((SECONDS >= deadline)); then
            echo "ensure-packages.sh: another package manager still holds apt's lock after" \
                "${wait_bound} s (${held}); nothing installed: run again once it is done" >&2
            exit 1
        fi
        if ((!announced)); then
            echo "Another package manager holds apt's lock (${held}); waiting for it, up to" \
                "${wait_bound} s" >&2
            announced=1
        fi
        sleep 2
    done
}

if ((${#missing[@]})); then
    if [[ $(id -u) -ne 0 ]]; then
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them (as root: apt-get install ${missing[*]}) and run again." >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi
