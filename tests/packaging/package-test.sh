#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# package-test.sh install|deb BUILD_DIR SOURCE_DIR
#
# install: `cmake --install` into a scratch prefix far from /usr.
# deb:     cpack builds the Debian package, which is unpacked with `dpkg -x`
#          into a scratch root (never installed on the machine).
# Either way the installed files are checked against the sources, the desktop
# entry, metainfo and man pages are validated, the launcher's data-folder rules
# are exercised with a stand-in program, and the installed launcher starts the
# real program under Xvfb in a scratch home.
# Exits 77 (skipped) when a tool the check needs is missing.
set -euo pipefail
# Byte-wise text handling: the sample files are Windows-1252, firma.txt UTF-8.
export LC_ALL=C

mode=$1
build=$(cd "$2" && pwd)
# shellcheck source=tests/packaging/build-deb.sh
source "$(dirname "${BASH_SOURCE[0]}")/build-deb.sh"
source=$(cd "$3" && pwd)
app_id=io.github.velorru.Frasalinda

skip() {
    echo "SKIP: $*"
    exit 77
}
need() {
    command -v "$1" >/dev/null || skip "$1 is not installed (Debian package $2)"
}
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
check() { # description command...
    local what=$1
    shift
    if ! "$@"; then fail "$what"; fi
}

need xvfb-run xvfb
need xauth xauth
need setsid util-linux
need unshare util-linux
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need groff groff-base
need man man-db
# GLib's launcher, as desktop sessions use it, starts the autostart entry.
need gio libglib2.0-bin
need systemd-analyze systemd
case $mode in
install) ;;
deb)
    need cpack cmake
    need dpkg-deb dpkg
    need dpkg-shlibdeps dpkg-dev
    # CPack looks for ELF files with file(1) before it asks dpkg-shlibdeps.
    need file file
    ;;
*)
    echo "usage: $0 install|deb BUILD_DIR SOURCE_DIR" >&2
    exit 2
    ;;
esac

scratch=$(mktemp -d "${TMPDIR:-/tmp}/frasalinda-package.XXXXXX")
export XDG_STATE_HOME=$scratch/state # the pick cycle of every program started here
running=()
cleanup() {
    local pid
    for pid in "${running[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT

# --- Build and install ------------------------------------------------------

if [[ $mode == install ]]; then
    prefix=$scratch/prefix/opt/frasalinda
    cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
        { cat "$scratch/install.log"; exit 1; }
else
    build_deb "$build" "$scratch"
    arch=$(dpkg --print-architecture)
    [[ ${deb##*/} =~ ^frasalinda_[0-9][0-9.]*-1_${arch}\.deb$ ]] ||
        fail "package file name ${deb##*/} is not frasalinda_<version>-1_$arch.deb"

    field() { dpkg-deb -f "$deb" "$1"; }
    check "package name" test "$(field Package)" = frasalinda
    check "section" test -n "$(field Section)"
    check "maintainer" test -n "$(field Maintainer)"
    check "description" test -n "$(field Description)"
    depends=$(field Depends)
    echo "Depends: $depends"
    # The shared libraries found by dpkg-shlibdeps, and the platform plugin
    # that no library links but without which no window opens.
    for package in libqt6widgets6 libqt6gui6 libqt6core6 libc6 qt6-qpa-plugins python3; do
        pattern="(^|[ ,])$package([ ,(]|\$)"
        [[ $depends =~ $pattern ]] || fail "Depends lacks $package"
    done
    # Native on Wayland wherever the package's recommendations are installed
    # (apt's default), and still the xcb plugin as a dependency above.
    recommends=$(field Recommends)
    echo "Recommends: $recommends"
    pattern="(^|[ ,])qt6-wayland([ ,(]|\$)"
    [[ $recommends =~ $pattern ]] || fail "Recommends lacks qt6-wayland"
    # Every file belongs under /usr, nothing in /usr/local or /opt.
    outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v -e '^\./$' -e '^\./usr/' || true)
    [[ -z $outside ]] || fail "files outside /usr: $outside"

    # What `apt-get install ./frasalinda_*.deb` would do, without doing it.
    if command -v apt-get >/dev/null; then
        if ! apt-get install -s --no-install-recommends "$deb" >"$scratch/apt.log" 2>&1; then
            cat "$scratch/apt.log"
            fail "apt-get cannot resolve the package's dependencies"
        fi
    fi
    dpkg -x "$deb" "$scratch/root"
    prefix=$scratch/root/usr
fi

# --- The installed files ----------------------------------------------------

share=$prefix/share
check "program installed" test -x "$prefix/bin/frasalinda"
check "launcher installed" test -x "$prefix/bin/frasalinda-launcher"
check "mail-client set-up installed" test -x "$prefix/libexec/frasalinda/frasalinda-mail-client"
check "library tool installed" test -x "$prefix/libexec/frasalinda/frasalinda-library"
for size in 16 32 48 64 128 256; do
    check "${size}px icon" cmp -s "$source/art/icon-$size.png" \
        "$share/icons/hicolor/${size}x$size/apps/frasalinda.png"
done
check "scalable icon" cmp -s "$source/art/frasalinda.svg" \
    "$share/icons/hicolor/scalable/apps/frasalinda.svg"
for file in "$source"/data/sample/*; do
    check "sample ${file##*/}" cmp -s "$file" "$share/frasalinda/sample/${file##*/}"
done

desktop=$share/applications/$app_id.desktop
if [[ -f $desktop ]]; then
    check "desktop-file-validate" desktop-file-validate "$desktop"
    check "desktop entry starts the launcher" grep -qx 'Exec=frasalinda-launcher' "$desktop"
    check "desktop entry names the icon" grep -qx 'Icon=frasalinda' "$desktop"
else
    fail "no desktop entry $desktop"
fi

check "the licence is installed" cmp -s "$source/LICENSE" "$share/doc/frasalinda/LICENSE"

metainfo=$share/metainfo/$app_id.metainfo.xml
if [[ -f $metainfo ]]; then
    check "appstreamcli validate" appstreamcli validate --no-net "$metainfo"
    check "metainfo names the desktop entry" \
        grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo"
    check "metainfo names the licence" \
        grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo"
    check "metainfo version is the project's" \
        grep -q "<release version=\"$(sed -n 's/^project(Frasalinda VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")\"" "$metainfo"
    # No home page is published yet: no invented address stands in for one.
    check "metainfo names no placeholder address" bash -c "! grep -q 'example\|github.com/velorru' '$metainfo'"
else
    fail "no metainfo $metainfo"
fi

man_dir=$share/man
for page in frasalinda frasalinda-launcher; do
    file=$man_dir/man1/$page.1.gz
    [[ -f $file ]] || { fail "no man page $file"; continue; }
    if [[ $page == frasalinda ]]; then
        # Any warning from groff (unknown escape, bad macro) is a fault in the page.
        warnings=$(zcat "$file" | groff -man -Tutf8 -ww -z 2>&1 >/dev/null)
        [[ -z $warnings ]] || fail "groff warns about $page.1: $warnings"
    fi
    text=$(cd "$man_dir" && MANWIDTH=200 man -l "$file" 2>&1)
    for word in FRASALINDA_CODEPAGE firma.txt biblio.vlr sign.vlr 'EXIT STATUS' \
        '.local/share/frasalinda' 'set signature=' 'Adjuntar la firma de un archivo' \
        --autostart --no-autostart XDG_CONFIG_HOME --mail-client --library-from --check-library \
        fortunes-es XDG_STATE_HOME; do
        grep -qF -- "$word" <<<"$text" || fail "man $page does not mention $word"
    done
done

# --- The systemd user service -------------------------------------------------

# systemd-analyze verify checks the unit's keys, that the program it names can
# run and that its man pages are there; a key it does not know is only a
# warning, so any output counts as a failure. The package's unit names
# /usr/bin, which is unpacked under the scratch root here: a copy names that.
unit=$prefix/lib/systemd/user/frasalinda.service
verify_unit=$unit
if [[ $mode == install ]]; then
    unit_launcher=$prefix/bin/frasalinda-launcher
else
    unit_launcher=/usr/bin/frasalinda-launcher
    verify_unit=$scratch/verify/frasalinda.service
fi
if [[ -f $unit ]]; then
    check "the user service runs the installed launcher without a window" \
        grep -qxF "ExecStart=$unit_launcher --sin-ventana" "$unit"
    check "the user service starts with the user's session" grep -qx 'WantedBy=default.target' "$unit"
    if [[ $verify_unit != "$unit" ]]; then
        mkdir -p "${verify_unit%/*}"
        sed "s|^ExecStart=/usr/|ExecStart=$prefix/|" "$unit" >"$verify_unit"
    fi
    if ! MANPATH=$prefix/share/man XDG_RUNTIME_DIR=$scratch \
        systemd-analyze verify --user "$verify_unit" >"$scratch/verify.log" 2>&1 ||
        [[ -s $scratch/verify.log ]]; then
        cat "$scratch/verify.log"
        fail "systemd-analyze verify $unit"
    fi
else
    fail "no user service $unit"
fi

# --- The launcher's data-folder rules, with a stand-in program --------------

stub=$scratch/stub-program
cat >"$stub" <<'EOF'
#!/bin/sh
pwd >"$STUB_LOG"
for argument in "$@"; do printf '%s\n' "$argument" >>"$STUB_LOG"; done
exit 3
EOF
chmod +x "$stub"
launcher=$prefix/bin/frasalinda-launcher
run_stub() { # home xdg_data_home(or -) args...
    local home=$1 xdg=$2
    shift 2
    local -a environment=(env -u XDG_DATA_HOME -u FRASALINDA_SAMPLE -u HOME -u DISPLAY
        -u WAYLAND_DISPLAY FRASALINDA_PROGRAM="$stub" STUB_LOG="$scratch/stub.log")
    # Started from a desktop unless display=none: the program gets its
    # arguments as given.
    [[ ${display:-desktop} == none ]] || environment+=(WAYLAND_DISPLAY=wayland-frasalinda-test)
    [[ $home == - ]] || environment+=(HOME="$home")
    [[ $xdg == - ]] || environment+=(XDG_DATA_HOME="$xdg")
    rm -f "$scratch/stub.log"
    status=0
    "${environment[@]}" "$launcher" "$@" >"$scratch/launcher.out" 2>&1 || status=$?
}

# First use: the folder is made from the sample, the program runs in it with
# the arguments given, and its exit status comes back.
run_stub "$scratch/h1" "$scratch/x1" one "two words"
data=$scratch/x1/frasalinda
check "launcher passes the exit status on" test "$status" -eq 3
check "first use creates the data folder" test -d "$data"
for file in "$source"/data/sample/*; do
    check "first use copies ${file##*/}" cmp -s "$file" "$data/${file##*/}"
done
check "program runs in the data folder with its arguments" \
    test "$(cat "$scratch/stub.log" 2>/dev/null)" = "$(printf '%s\n' "$data" one 'two words')"
check "nothing is made under HOME when XDG_DATA_HOME is set" test ! -e "$scratch/h1"

# No display at all (a terminal over SSH, a service): the program without its window.
display=none run_stub "$scratch/h1" "$scratch/x1" one
check "with no display the program runs without its window" \
    test "$(cat "$scratch/stub.log" 2>/dev/null)" = "$(printf '%s\n' "$data" --sin-ventana one)"

# A folder that exists: the user's files stay as they are, even a dangling
# link; only a file that is missing comes from the sample.
printf 'Mi firma\r\n' >"$data/sign.vlr"
rm "$data/biblio.vlr"
ln -s nowhere "$data/firma.txt"
run_stub "$scratch/h1" "$scratch/x1"
check "a changed sign.vlr is kept" test "$(cat "$data/sign.vlr")" = $'Mi firma\r'
check "a missing biblio.vlr is copied" cmp -s "$source/data/sample/biblio.vlr" "$data/biblio.vlr"
check "a dangling link is left alone" test "$(readlink "$data/firma.txt")" = nowhere
check "nothing is written through a dangling link" test ! -e "$data/nowhere"
rm "$data/biblio.vlr"
ln -s gone "$data/biblio.vlr"
run_stub "$scratch/h1" "$scratch/x1"
check "a dangling link in place of biblio.vlr is left alone" \
    test "$(readlink "$data/biblio.vlr")" = gone

# A relative XDG_DATA_HOME is ignored, as the base directory rules say.
run_stub "$scratch/h2" relative/path
check "relative XDG_DATA_HOME falls back to HOME" \
    test "$(head -n1 "$scratch/stub.log" 2>/dev/null)" = "$scratch/h2/.local/share/frasalinda"
check "relative XDG_DATA_HOME makes no folder" test ! -e relative

# Without HOME or XDG_DATA_HOME there is no folder to use: a message, status 1.
run_stub - -
check "no HOME gives status 1" test "$status" -eq 1
check "no HOME is explained" grep -q HOME "$scratch/launcher.out"
check "no HOME runs nothing" test ! -e "$scratch/stub.log"

# --- The quote library, through the installed launcher -----------------------

# The launcher finds frasalinda-library beside the program wherever the tree
# was unpacked; a fortune file becomes the library of the user's data folder.
library_home=$scratch/library-home
mkdir -p "$library_home"
printf 'Uno.\n%%\nDos\n\tlineas.\n%%\n' >"$scratch/two.fortunes"
status=0
env -u XDG_DATA_HOME -u FRASALINDA_LIBRARY_TOOL HOME="$library_home" \
    "$launcher" --library-from "$scratch/two.fortunes" >"$scratch/library.out" 2>&1 || status=$?
check "--library-from through the installed launcher succeeds" test "$status" -eq 0
check "--library-from writes the library" cmp -s \
    <(printf 'Uno.\r\nDos lineas.\r\n') "$library_home/.local/share/frasalinda/biblio.vlr"
check "--library-from says how many it wrote" grep -q 'Wrote 2 quotes' "$scratch/library.out"
status=0
env -u XDG_DATA_HOME -u FRASALINDA_LIBRARY_TOOL HOME="$library_home" \
    "$launcher" --check-library >"$scratch/library.out" 2>&1 || status=$?
check "--check-library through the installed launcher succeeds" test "$status" -eq 0
check "--check-library counts the quotes" grep -q 'show.*: 2$' "$scratch/library.out"

# --- Start at login ----------------------------------------------------------

entry_name=$app_id.desktop
# autostart_run HOME XDG_CONFIG_HOME(or -) LAUNCHER args...: status in $status,
# output in $scratch/autostart.out.
autostart_run() {
    local home=$1 xdg=$2 launcher=$3
    shift 3
    local -a environment=(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home")
    [[ $xdg == - ]] || environment+=(XDG_CONFIG_HOME="$xdg")
    status=0
    "${environment[@]}" "$launcher" "$@" >"$scratch/autostart.out" 2>&1 || status=$?
}
# launch_entry ENTRY HOME: starts the entry as a session would (GLib), with
# the stand-in program, and waits for the folder it ran in and the one
# argument the entry gives it.
launch_entry() {
    local entry=$1 home=$2
    rm -f "$scratch/stub.log"
    env -u DISPLAY -u XDG_DATA_HOME -u FRASALINDA_SAMPLE HOME="$home" \
        WAYLAND_DISPLAY=wayland-frasalinda-test \
        FRASALINDA_PROGRAM="$stub" STUB_LOG="$scratch/stub.log" gio launch "$entry" \
        >"$scratch/gio.out" 2>&1 || { cat "$scratch/gio.out"; return 1; }
    local waited=0
    while [[ ! -s $scratch/stub.log ]] && ((waited < 100)); do
        sleep 0.1
        waited=$((waited + 1))
    done
    [[ $(cat "$scratch/stub.log" 2>/dev/null) == "$home/.local/share/frasalinda"$'\n'--tray ]]
}

home=$scratch/autostart-home
entry=$home/.config/autostart/$entry_name
mkdir -p "$home"
autostart_run "$home" - "$launcher" --autostart
check "--autostart succeeds" test "$status" -eq 0
check "--autostart says what it wrote" grep -qF "wrote $entry" "$scratch/autostart.out"
if [[ -f $entry ]]; then
    check "autostart entry: desktop-file-validate" desktop-file-validate "$entry"
    check "autostart entry starts this launcher, for the notification area" \
        grep -qxF "Exec=\"$launcher\" --tray" "$entry"
    check "autostart entry: the program's name" grep -qx 'Name=Frasalinda' "$entry"
    check "--autostart makes no data folder" test ! -e "$home/.local/share"
    check "a session starts the entry: the program runs in the per-user data folder" \
        launch_entry "$entry" "$home"
else
    fail "--autostart wrote no $entry"
fi
autostart_run "$home" - "$launcher" --autostart
check "--autostart again succeeds" test "$status" -eq 0
check "--autostart again leaves one file" \
    test "$(ls -A "$home/.config/autostart")" = "$entry_name"
autostart_run "$home" - "$launcher" --no-autostart
check "--no-autostart succeeds" test "$status" -eq 0
check "--no-autostart says what it removed" grep -qF "removed $entry" "$scratch/autostart.out"
check "--no-autostart removes the entry" test ! -e "$entry"
autostart_run "$home" - "$launcher" --no-autostart
check "--no-autostart without an entry succeeds" test "$status" -eq 0
check "--no-autostart without an entry says so" grep -qF "there is no $entry" "$scratch/autostart.out"
autostart_run "$home" - "$launcher" --autostart extra
check "--autostart with another argument fails" test "$status" -eq 1
check "--autostart with another argument writes nothing" test ! -e "$entry"

# XDG_CONFIG_HOME: an absolute one is used, a relative one ignored.
autostart_run "$home" "$scratch/config" "$launcher" --autostart
check "--autostart uses XDG_CONFIG_HOME" test -f "$scratch/config/autostart/$entry_name"
autostart_run "$home" relative/config "$launcher" --autostart
check "--autostart ignores a relative XDG_CONFIG_HOME" test -f "$entry"
check "--autostart makes nothing relative" test ! -e relative

# An installed tree in a folder whose name a desktop entry must quote.
odd="$scratch/odd dir/it's \$HOME \"q\" back\\slash"
mkdir -p "$odd"
cp -a "$prefix/." "$odd/"
autostart_run "$home" - "$odd/bin/frasalinda-launcher" --autostart
check "--autostart from an oddly named folder" test "$status" -eq 0
check "oddly named folder: desktop-file-validate" desktop-file-validate "$entry"
check "oddly named folder: Exec quoted" grep -qxF \
    "Exec=\"$scratch/odd dir/it's \\\\\$HOME \\\\\"q\\\\\" back\\\\\\\\slash/bin/frasalinda-launcher\" --tray" "$entry"
rm -rf "$home/.local"
check "oddly named folder: a session starts the entry" launch_entry "$entry" "$home"

# --- The mail-client set-up, reached through the launcher ------------------------
# (tests/mailsetup checks what it does to each client's settings.)

mail_home=$scratch/mail-home
mkdir -p "$mail_home/.local/share/frasalinda"
printf 'Firma\r\n' >"$mail_home/.local/share/frasalinda/firma.txt"
printf 'set from="ana@example.org"\n' >"$mail_home/.muttrc"
for mail_launcher in "$launcher" "$odd/bin/frasalinda-launcher"; do
    autostart_run "$mail_home" - "$mail_launcher" --mail-client list
    check "$mail_launcher --mail-client list succeeds" test "$status" -eq 0
    check "$mail_launcher --mail-client list names the clients" \
        grep -q '^claws-mail .*no account' "$scratch/autostart.out"
    autostart_run "$mail_home" - "$mail_launcher" --mail-client pine
    check "$mail_launcher --mail-client: an unknown client is status 2" test "$status" -eq 2
    check "$mail_launcher --mail-client: an unknown client lists the known ones" \
        grep -q 'thunderbird, claws-mail, evolution, kmail, mutt, neomutt' "$scratch/autostart.out"
done
autostart_run "$mail_home" - "$launcher" --mail-client mutt
check "--mail-client mutt succeeds" test "$status" -eq 0
check "--mail-client mutt adds the signature line" \
    grep -qxF "set signature=\"tr -d '\\r' < ~/.local/share/frasalinda/firma.txt |\"" "$mail_home/.muttrc"
autostart_run "$mail_home" - "$launcher" --mail-client=mutt --undo
check "--mail-client=mutt --undo succeeds" test "$status" -eq 0
check "--mail-client mutt --undo puts the muttrc back" \
    test "$(cat "$mail_home/.muttrc")" = 'set from="ana@example.org"'

# --- The real program under Xvfb ---------------------------------------------

# launch_and_stop LABEL HOME COMMAND...: runs COMMAND as a session would for
# a user whose home is HOME, waits for firma.txt in the data folder, then
# stops it. `launched_as` holds the command line the process ran with; the
# status is 1 when no firma.txt came.
launched_as=
launch_and_stop() {
    local label=$1 home=$2
    shift 2
    local data=$home/.local/share/frasalinda
    mkdir -p "$home"
    env -u XDG_DATA_HOME -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        -u FRASALINDA_CODEPAGE -u FRASALINDA_PROGRAM -u FRASALINDA_SAMPLE \
        HOME="$home" XDG_RUNTIME_DIR="$scratch" \
        setsid "$@" >"$home/run.log" 2>&1 &
    local pid=$!
    running+=("$pid")
    local waited=0
    while [[ ! -s $data/firma.txt ]] && ((waited < 600)) && kill -0 "$pid" 2>/dev/null; do
        sleep 0.1
        waited=$((waited + 1))
    done
    local alive=yes
    kill -0 "$pid" 2>/dev/null || alive=no
    launched_as=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null || true)
    kill -TERM -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [[ ! -s $data/firma.txt ]]; then
        cat "$home/run.log"
        fail "$label: no firma.txt in $data (program still running: $alive)"
        return 1
    fi
    [[ $alive == yes ]] || fail "$label: the program ended by itself"
}

# start_real LAUNCHER HOME: runs the launcher as the desktop would for a user
# whose home is HOME, and waits for firma.txt in the data folder.
start_real() {
    local launcher=$1 home=$2
    local data=$home/.local/share/frasalinda
    launch_and_stop "$launcher" "$home" \
        xvfb-run -a -s "-screen 0 1024x768x24" "$launcher" || return 0
    for file in "$source"/data/sample/*; do
        check "$launcher: data folder has the sample ${file##*/}" \
            cmp -s "$file" "$data/${file##*/}"
    done
    check_signature "$data"
}

# firma.txt: the signature as sign.vlr holds it, then between two separators
# one line of the library, then the credit line; UTF-8 with CR LF, the
# sample's Windows-1252 text converted.
check_signature() {
    local data=$1 firma=$1/firma.txt
    local style
    style=$(iconv -f WINDOWS-1252 -t UTF-8 "$data/sign.vlr" | od -An -tx1 | tr -d ' \n')
    check "firma.txt starts with sign.vlr in UTF-8" \
        test "$(head -c $((${#style} / 2)) "$firma" | od -An -tx1 | tr -d ' \n')" = "$style"
    local separator credit
    separator=$(printf '%48s' '' | tr ' ' '-')$'\r'
    credit=$(printf 'Frasalinda \302\251 Ve-LoRu - una cita distinta cada d\303\255a\r')
    local -a lines
    mapfile -t lines <"$firma"
    local count=${#lines[@]}
    if ((count < 5)); then
        fail "firma.txt has $count lines"
        return
    fi
    check "firma.txt ends with the credit line" test "${lines[count - 1]}" = "$credit"
    check "firma.txt has a separator before the credit line" \
        test "${lines[count - 2]}" = "$separator"
    check "firma.txt has a separator before the quote" test "${lines[count - 4]}" = "$separator"
    check "firma.txt's quote is a line of the library" \
        grep -qxF -- "${lines[count - 3]}" <(iconv -f WINDOWS-1252 -t UTF-8 "$data/biblio.vlr")
}

# start_windowless LAUNCHER HOME: the launcher with no display at all, as over
# SSH or from the user service: the real program runs without its window and
# keeps firma.txt in the same data folder.
start_windowless() {
    local launcher=$1 home=$2
    launch_and_stop "$launcher with no display" "$home" "$launcher" || return 0
    check "$launcher with no display: the program runs with --sin-ventana" \
        grep -q -- ' --sin-ventana $' <<<"$launched_as"
    check_signature "$home/.local/share/frasalinda"
}

# start_service UNIT HOME: the user service enabled and started for real by a
# user manager of its own, as `systemctl --user enable --now` does at a user's
# session: firma.txt kept in the launcher's data folder, a second copy there
# handing over to it, a stop that ends it, and a start that finds no library failing once
# with status 1, not started again. systemd runs a user manager only on a
# system booted with it (/run/systemd/system); a container's is not, so the
# manager runs in a mount namespace of its own where it is, unseen by the
# machine's other programs. Where no namespace can be made, this is told and
# left out.
start_service() {
    local unit=$1 home=$2
    if ! unshare --mount --propagation private true 2>/dev/null; then
        echo "NOTE: no mount namespace here (unshare --mount): the user service is not started"
        return 0
    fi
    mkdir -p "$home" "$scratch/service-run"
    chmod 700 "$scratch/service-run"
    local status=0
    # shellcheck disable=SC2016 # the script expands them itself, in the namespace
    env -u XDG_DATA_HOME -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        -u FRASALINDA_CODEPAGE -u FRASALINDA_PROGRAM -u FRASALINDA_SAMPLE \
        -u DBUS_SESSION_BUS_ADDRESS HOME="$home" XDG_RUNTIME_DIR="$scratch/service-run" \
        UNIT="$unit" DATA="$home/.local/share/frasalinda" LAUNCHER="${unit_launcher}" \
        timeout 120 unshare --mount --propagation private bash -euo pipefail -c '
        booted=/run/systemd
        [[ -d $booted ]] || booted=/run
        mount -t tmpfs frasalinda-test "$booted"
        mkdir -p /run/systemd/system
        setsid /lib/systemd/systemd --user >"$HOME/manager.log" 2>&1 &
        manager=$!
        trap "kill $manager 2>/dev/null || true" EXIT
        until systemctl --user is-system-running >/dev/null 2>&1 ||
            [[ $(systemctl --user is-system-running 2>/dev/null) == degraded ]]; do
            kill -0 $manager 2>/dev/null || { echo "the user manager ended:"; cat "$HOME/manager.log"; exit 3; }
            sleep 0.1
        done
        systemctl --user enable --now "$UNIT"
        for _ in $(seq 600); do [[ -s $DATA/firma.txt ]] && break; sleep 0.1; done
        [[ -s $DATA/firma.txt ]] || { echo "no firma.txt from the service"; exit 4; }
        [[ $(systemctl --user is-active frasalinda.service) == active ]] || exit 5
        [[ -L $HOME/.config/systemd/user/default.target.wants/frasalinda.service ]] || {
            echo "not enabled for the next session"; exit 6; }
        second=0
        env -u DISPLAY -u WAYLAND_DISPLAY "$LAUNCHER" >"$HOME/second.log" 2>&1 || second=$?
        [[ $second == 0 ]] && grep -q "already running in .*, without a window" "$HOME/second.log" || {
            echo "a second copy in the same folder: status $second"; cat "$HOME/second.log"; exit 7; }
        systemctl --user stop frasalinda.service
        [[ $(systemctl --user is-active frasalinda.service) == inactive ]] || exit 8
        # A dangling link: the launcher leaves it as the user made it.
        mv "$DATA/biblio.vlr" "$DATA/biblio.vlr.away"
        ln -s nowhere "$DATA/biblio.vlr"
        systemctl --user start frasalinda.service || true
        for _ in $(seq 100); do systemctl --user is-failed --quiet frasalinda.service && break; sleep 0.1; done
        shown=$(systemctl --user show -p ActiveState -p ExecMainStatus -p NRestarts frasalinda.service | sort | tr "\n" " ")
        [[ $shown == "ActiveState=failed ExecMainStatus=1 NRestarts=0 " ]] || { echo "with no library: $shown"; exit 9; }
        mv -f "$DATA/biblio.vlr.away" "$DATA/biblio.vlr"
    ' >"$home/service.log" 2>&1 || status=$?
    if ((status)); then
        cat "$home/service.log"
        fail "the user service started for real (status $status)"
        return 0
    fi
    check_signature "$home/.local/share/frasalinda"
}

start_real "$launcher" "$scratch/home"
start_windowless "$launcher" "$scratch/home-windowless"
if [[ $mode == install ]]; then
    start_service "$unit" "$scratch/home-service"
    # The launcher made for the build tree (the one scripts/run.sh uses).
    if [[ -x $build/frasalinda-launcher ]]; then
        start_real "$build/frasalinda-launcher" "$scratch/home-build"
    else
        fail "no build-tree launcher $build/frasalinda-launcher"
    fi
fi

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "All packaging checks passed ($mode)"
