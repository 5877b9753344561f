#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds for 64-bit Windows on Debian 12. One command, as root on a fresh
# machine (it installs the Debian packages it needs):
#
#   scripts/windows.sh
#
# 1. A static Qt for Windows, built once from Debian's own qt6-base source of
#    the installed qt6-base-dev version, so that Debian's moc, uic and rcc serve
#    as its host tools. It is kept outside the repository, in
#    ${XDG_CACHE_HOME:-~/.cache}/frasalinda/qt-<version>-<hash of the configure
#    line>, reused while both stay the same, and qt-windows beside it points at
#    the one in use (cmake/mingw-w64-x86_64.cmake finds it there). The first
#    build takes 40 to 90 minutes on two cores; a build that stopped half way
#    carries on where it stopped.
# 2. A smoke program (packaging/windows/smoke) built with that Qt and run under
#    Wine and Xvfb, to prove the toolchain before anything else is built.
# 3. Frasalinda and its suites cross-built (build-windows/build), the suites
#    that need no POSIX facility run under Wine, the program packed into
#    build-windows/frasalinda-<version>-windows-x64.zip and
#    build-windows/frasalinda-<version>-setup.exe, and the end-to-end scenarios
#    run on the packed program under Wine and Xvfb, the installer among them.
#
# It prints how long each step took. Output goes to build-windows/.
#
#   scripts/windows.sh --qt-cached     exit status 0 when the Qt for Windows of
#                                      this configure line is in the cache
#   scripts/windows.sh --no-qt-build   stops instead of building that Qt
# FRASALINDA_JOBS sets the parallel jobs (default: the number of processors);
# FRASALINDA_KEEP_QT_BUILD=1 keeps Qt's source and build tree after installing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

cache="${XDG_CACHE_HOME:-$HOME/.cache}/frasalinda"
out="$root/build-windows"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs=${FRASALINDA_JOBS:-$(nproc)}
triplet=x86_64-w64-mingw32
export WINEPREFIX="$cache/wine"
export WINEDEBUG=-all
# No Mono or Gecko download prompts when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="

# --- timing -----------------------------------------------------------------

step_names=()
step_times=()

duration() {
    local seconds=$1
    if ((seconds >= 60)); then
        printf '%dm%02ds' $((seconds / 60)) $((seconds % 60))
    else
        printf '%ds' "$seconds"
    fi
}

record() {
    step_names+=("$1")
    step_times+=("$2")
}

# step NAME COMMAND...: runs the command and records how long it took.
step() {
    local name=$1
    shift
    echo "==> $name"
    local start=$SECONDS
    "$@"
    local took=$((SECONDS - start))
    record "$name" "$(duration "$took")"
    echo "<== $name: $(duration "$took")"
}

summary() {
    local status=$?
    if ((${#step_names[@]})); then
        echo
        echo "Steps:"
        local i
        for i in "${!step_names[@]}"; do
            printf '  %-44s %s\n' "${step_names[$i]}" "${step_times[$i]}"
        done
        printf '  %-44s %s\n' "total" "$(duration "$SECONDS")"
    fi
    if ((status != 0)); then
        echo "scripts/windows.sh failed (exit status $status)" >&2
    fi
}
trap summary EXIT

# --- packages ---------------------------------------------------------------

install_packages() {
    # The compiler, Wine, the packers, and for Qt: CMake, Ninja, Debian's host
    # Qt (its tools and its CMake description of them) and dpkg-source.
    bash "$root/scripts/ensure-packages.sh" \
        g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 \
        wine wine64 fonts-wine nsis zip \
        cmake ninja-build perl dpkg-dev xz-utils ca-certificates \
        qt6-base-dev qt6-base-dev-tools \
        xvfb xauth imagemagick xdotool x11-utils openbox python3 python3-pytest
}

# --- Qt for Windows ---------------------------------------------------------

qt_version=
qt_options=()
qt_key=
qt_prefix=

# Everything that shapes the Qt build is in this line; its hash names the
# cache entry. The prefix is added when configuring.
set_qt_options() {
    qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
    qt_options=(
        -release -static -xplatform win32-g++
        -qt-host-path /usr
        -nomake examples -nomake tests
        -no-pkg-config -no-icu -no-dbus -no-opengl -no-feature-vulkan
        -no-feature-network -no-feature-sql -no-feature-printsupport
        -no-feature-xml -no-feature-concurrent -no-feature-zstd
        -no-feature-androiddeployqt -no-feature-windeployqt
        -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-harfbuzz -qt-freetype
        -no-feature-gif
        # Debian's repack of the source drops src/3rdparty/wintab.
        -no-feature-tabletevent
        # Without Direct2D, 6.4.2 still links the DirectWrite 3 font engine
        # against it unless that goes too.
        -no-feature-direct2d -no-feature-directwrite3
        --
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64
        "-DCMAKE_C_COMPILER=$triplet-gcc-posix" "-DCMAKE_CXX_COMPILER=$triplet-g++-posix"
        "-DCMAKE_RC_COMPILER=$triplet-windres"
        "-DCMAKE_FIND_ROOT_PATH=/usr/$triplet"
        -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
        -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
    )
    local hash
    hash=$(printf '%s\n' "${qt_options[@]}" | sha256sum | cut -c1-12)
    qt_key="qt-$qt_version-mingw-w64-x86_64-$hash"
    qt_prefix="$cache/$qt_key"
}

qt_work() { echo "$cache/$qt_key.build"; }

# Deb822 stanzas of the configured Debian archives turned into deb-src
# stanzas (disabled ones and comments left out).
deb822_to_deb_src() {
    awk 'BEGIN { RS = ""; ORS = "" }
    {
        n = split($0, lines, "\n"); text = ""; binary = 0; enabled = 1
        for (i = 1; i <= n; i++) {
            line = lines[i]
            if (line ~ /^#/) continue
            if (line ~ /^Types:/) {
                if (line ~ /[ \t]deb([ \t]|$)/ || line ~ /deb-src/) binary = 1
                line = "Types: deb-src"
            }
            if (line ~ /^Architectures:/) continue
            if (line ~ /^Enabled:[ \t]*[Nn]o/) enabled = 0
            text = text line "\n"
        }
        if (binary && enabled) print text "\n"
    }' "$@"
}

# One-line "deb ..." entries turned into "deb-src ..." entries.
one_line_to_deb_src() {
    sed -n -E 's/^[[:space:]]*deb(-src)?([[:space:]]+)/deb-src\2/p' "$@"
}

# Downloads Debian's qt6-base source of the installed version into $1.
# The deb-src entries for the suites already configured live in a private apt
# configuration and index folder under $1, so the machine's apt sources and
# lists are never touched (nothing to remove afterwards, nothing for another
# apt run to trip on) and the folder goes with the build tree.
fetch_qt_source() {
    local dir=$1
    local apt_dir="$dir/apt"
    rm -rf "$apt_dir"
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial"
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        if [[ -e $file ]]; then deb822_to_deb_src "$file"; fi
    done >"$apt_dir/sources.list.d/deb-src.sources"
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        if [[ -e $file ]]; then one_line_to_deb_src "$file"; fi
    done | sort -u >"$apt_dir/sources.list.d/deb-src.list"
    echo "deb-src entries used:"
    sed 's/^/    /' "$apt_dir/sources.list.d/deb-src.sources" "$apt_dir/sources.list.d/deb-src.list"
    local apt_options=(
        -o "Dir::Etc::SourceList=/dev/null"
        -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
        -o "Dir::State::Lists=$apt_dir/lists"
        -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
        -o "APT::Sandbox::User=root"
    )
    # A configured archive without sources only costs a warning here; what
    # matters is whether qt6-base can be fetched next.
    apt-get "${apt_options[@]}" -q update || echo "Some source indexes could not be fetched."
    (cd "$dir" && apt-get "${apt_options[@]}" -q source --download-only "qt6-base=$qt_version")
    rm -rf "$apt_dir"
    rm -rf "$dir/src"
    (cd "$dir" && dpkg-source --no-check -x qt6-base_*.dsc src >/dev/null)
    rm -f "$dir"/qt6-base_*
    touch "$dir/source.done"
}

configure_qt() {
    local work
    work=$(qt_work)
    rm -rf "$work/build"
    mkdir -p "$work/build"
    local line=("$work/src/configure" -prefix "$qt_prefix" "${qt_options[@]}")
    echo "Configure line: ${line[*]}"
    printf '%s\n' "${line[*]}" >"$work/configure-line.txt"
    (cd "$work/build" && "${line[@]}")
    touch "$work/configure.done"
}

build_qt() {
    cmake --build "$(qt_work)/build" --parallel "$jobs"
}

install_qt() {
    local work
    work=$(qt_work)
    rm -rf "$qt_prefix"
    cmake --install "$work/build"
    cp "$work/configure-line.txt" "$qt_prefix/frasalinda-configure-line.txt"
    # Written last: a prefix without it is a build that did not finish.
    echo "$qt_version" >"$qt_prefix/frasalinda-complete"
    if [[ ${FRASALINDA_KEEP_QT_BUILD:-0} != 1 ]]; then
        rm -rf "$work"
    fi
}

stage_qt() {
    set_qt_options
    mkdir -p "$cache"
    # One Qt build at a time, whoever starts it.
    exec 9>"$cache/qt.lock"
    if ! flock -n 9; then
        echo "Another Qt build holds $cache/qt.lock; waiting for it."
        flock 9
    fi
    if [[ -f $qt_prefix/frasalinda-complete ]]; then
        echo "Qt for Windows: reusing $qt_prefix"
        record "Qt for Windows" "reused"
    elif ((no_qt_build)); then
        echo "No Qt for Windows in $qt_prefix, and --no-qt-build was given" >&2
        return 1
    else
        echo "Qt for Windows: building $qt_key (Debian qt6-base $qt_version)"
        local work
        work=$(qt_work)
        mkdir -p "$work"
        if [[ -f $work/source.done ]]; then
            echo "Reusing the source in $work/src"
        else
            step "Qt: fetch and unpack the source" fetch_qt_source "$work"
        fi
        if [[ -f $work/configure.done && -f $work/build/build.ninja ]] &&
            cmp -s <(printf '%s\n' "$work/src/configure -prefix $qt_prefix ${qt_options[*]}") \
                "$work/configure-line.txt"; then
            echo "Reusing the configured tree in $work/build"
        else
            step "Qt: configure" configure_qt
        fi
        step "Qt: build" build_qt
        step "Qt: install" install_qt
    fi
    ln -sfn "$qt_key" "$cache/qt-windows"
    flock -u 9
    echo "Qt for Windows: $qt_prefix ($(du -sh "$qt_prefix" | cut -f1))"
}

# --- Wine -------------------------------------------------------------------

make_wine_prefix() {
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w
    [[ -f $WINEPREFIX/system.reg ]] || {
        echo "Wine did not make its prefix in $WINEPREFIX" >&2
        return 1
    }
}

# Windows registers its fonts, Tahoma among them, where DirectWrite (which Qt
# draws text with) looks for them; Wine brings its own Tahoma (fonts-wine) but
# does not register it, and Qt's text then falls back to a serif face.
register_wine_fonts() {
    local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts'
    local fonts=/usr/share/wine/fonts
    if ! wine reg query "$key" /v 'Tahoma (TrueType)' >/dev/null 2>&1; then
        wine reg add "$key" /v 'Tahoma (TrueType)' /d "Z:${fonts//\//\\}\\tahoma.ttf" /f >/dev/null
        wine reg add "$key" /v 'Tahoma Bold (TrueType)' /d "Z:${fonts//\//\\}\\tahomabd.ttf" /f >/dev/null
    fi
    # The query alone starts a Wine server whose desktop has no display; a
    # program started while it lingers would never be shown.
    wineserver -w
}

ensure_wine_prefix() {
    if [[ -f $WINEPREFIX/system.reg ]]; then
        echo "Wine prefix: reusing $WINEPREFIX"
    else
        step "Wine: make the prefix" make_wine_prefix
    fi
    register_wine_fonts
}

# DLLs a program imports that Windows does not bring (the mingw runtime, Qt):
# those not in the system folder of the Wine prefix, which holds every DLL
# Wine provides, and not API sets (api-ms-win-*, ext-ms-*), names the loader
# maps to system DLLs. A program linked right has none.
foreign_dlls() {
    local system32="$WINEPREFIX/drive_c/windows/system32"
    local dll
    "$triplet-objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | while read -r dll; do
        if [[ ${dll,,} == api-ms-win-* || ${dll,,} == ext-ms-* ]]; then
            continue
        fi
        [[ -n $(find "$system32" -maxdepth 1 -iname "$dll" -print -quit) ]] || echo "$dll"
    done
}

# --- smoke test -------------------------------------------------------------

smoke_build_dir="$out/smoke"

# A program must run on a bare Windows: it may import Windows' own DLLs only.
check_imports() {
    local exe=$1 foreign
    foreign=$(foreign_dlls "$exe")
    if [[ -n $foreign ]]; then
        # shellcheck disable=SC2086 # the names, one a line, printed on one line
        echo "$(basename "$exe") needs DLLs that Windows does not have:" $foreign >&2
        return 1
    fi
    echo "$(basename "$exe"): $(du -h "$exe" | cut -f1), imports only Windows' own DLLs"
}

build_smoke() {
    cmake -S "$root/packaging/windows/smoke" -B "$smoke_build_dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$smoke_build_dir" --parallel "$jobs"
    check_imports "$smoke_build_dir/smoke.exe"
}

# Runs under xvfb-run: starts the program, photographs the screen once its
# window is up, and waits for it to end. A window that does not come within
# 30 s fails it (a fatal error at start-up waits on a message box for ever).
smoke_session() {
    local dir=$1 platform=$2
    cd "$dir"
    # Wine hands QT_* variables to a Windows program only as WINEQT_*.
    WINEQT_QPA_PLATFORM=$platform wine smoke.exe "smoke-$platform.txt" 1500 &
    local pid=$!
    local waited=0
    until grep -q '^shown' "smoke-$platform.txt" 2>/dev/null || ((waited >= 300)); do
        sleep 0.1
        waited=$((waited + 1))
    done
    sleep 0.5
    import -window root "smoke-$platform.png" 2>/dev/null || true
    if ((waited >= 300)); then
        wineserver -k
        return 1
    fi
    local status=0
    wait "$pid" || status=$?
    wineserver -w
    return "$status"
}

# run_smoke PLATFORM EXPECTED...: runs the smoke program on that Qt platform
# and checks its report against the expected lines (extended regexps).
run_smoke() {
    local platform=$1
    shift
    local dir="$smoke_build_dir"
    local report_file="$dir/smoke-$platform.txt"
    rm -f "$report_file" "$dir/smoke-$platform.png"
    local status=0
    timeout 90 xvfb-run -a -s "-screen 0 800x600x24" \
        bash -c "$(declare -f smoke_session); smoke_session \"\$1\" \"\$2\"" smoke "$dir" "$platform" ||
        status=$?
    if ((status != 0)); then
        wineserver -k 2>/dev/null || true
    fi
    # Written in text mode on Windows: CR LF line ends.
    local report
    report=$(tr -d '\r' <"$report_file" 2>/dev/null || true)
    echo "smoke.exe on the $platform platform ended with status $status; it reported:"
    # shellcheck disable=SC2001 # every line indented, the first too
    sed 's/^/    /' <<<"${report:-(nothing)}"
    local failed=()
    ((status == 0)) || failed+=("exit status $status")
    local expected
    for expected in "^platform $platform\$" "$@" '^jpeg ok$' '^ico ok$' \
        '^shown [0-9]+x[0-9]+$' '^clicked$'; do
        grep -qE "$expected" <<<"$report" || failed+=("no line matching $expected")
    done
    if ((${#failed[@]})); then
        printf 'Smoke test failed: %s\n' "${failed[@]}" >&2
        echo "The screen at the time: $dir/smoke-$platform.png" >&2
        return 1
    fi
    echo "Smoke test passed on the $platform platform (screen: $dir/smoke-$platform.png)"
}

# --- Frasalinda ---------------------------------------------------------------

build_dir="$out/build"

build_program() {
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DFRASALINDA_WINEPREFIX="$WINEPREFIX" \
        -DFRASALINDA_WINDOWS_PACKAGES="$out" >/dev/null
    cmake --build "$build_dir" --parallel "$jobs"
    check_imports "$build_dir/app/frasalinda.exe"
}

run_suites() {
    (cd "$build_dir" && ctest --output-on-failure -j"$jobs" -LE e2e)
}

pack() {
    bash "$root/packaging/windows/pack.sh" "$build_dir" "$out"
}

run_end_to_end() {
    # One at a time: they share the Wine prefix (the tests hold a lock on it).
    (cd "$build_dir" && ctest --output-on-failure -L e2e)
}

# --- main -------------------------------------------------------------------

no_qt_build=0
case ${1:-} in
--qt-cached)
    set_qt_options
    trap - EXIT
    if [[ -f $qt_prefix/frasalinda-complete ]]; then
        echo "Qt for Windows: $qt_prefix"
        exit 0
    fi
    exit 1
    ;;
--no-qt-build) no_qt_build=1 ;;
"") ;;
*)
    echo "usage: scripts/windows.sh [--qt-cached | --no-qt-build]" >&2
    exit 2
    ;;
esac

step "Debian packages" install_packages
stage_qt
mkdir -p "$out"
ensure_wine_prefix
step "Smoke program: build" build_smoke
step "Smoke program: run under Wine" run_smoke windows '^style windowsvista$' \
    '^formats .*\bjpeg\b' '^formats .*\bico\b'
step "Frasalinda: cross-build with its suites" build_program
step "Suites under Wine" run_suites
step "Pack: zip and installer" pack
step "End to end under Wine, installer included" run_end_to_end
