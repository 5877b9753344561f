#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# changelog-test.sh SOURCE_DIR: packaging/Changelog.cmake on changelogs of
# its own: a good one gives the exact Debian changelog (which dpkg reads back)
# and metainfo releases; each kind of mistake stops it with its reason.
set -euo pipefail
source=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/frasalinda-changelog.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run NAME: Changelog.cmake on $scratch/NAME.md for version 1.1; its messages
# in $scratch/NAME.log, its files in $scratch/NAME/doc/.
run() {
    mkdir -p "$scratch/$1"
    cmake -DFRASALINDA_CHANGELOG="$scratch/$1.md" -DPROJECT_VERSION=1.1 \
        -DFRASALINDA_RELEASE_DATE=2026-12-14 -DFRASALINDA_MAINTAINER="Ve-LoRu <ve@lo.ru>" \
        -DFRASALINDA_DEBIAN_REVISION=1 -DFRASALINDA_CHANGELOG_OUTPUT="$scratch/$1/doc" \
        -P "$source/packaging/Changelog.cmake" >"$scratch/$1.log" 2>&1
}

# A good changelog: the newest release undated, an older one dated, an item
# over two lines with the characters that CMake lists and XML treat apart.
cat >"$scratch/good.md" <<'EOF_MD'
# Changelog

Anything before the first release is the file's own.

## 1.1

- A change; with a semicolon, an ampersand & and <angle brackets>,
  continued on a second line.
- Another change.

## 1.0 - 2026-01-05

- The first release.
EOF_MD
if run good; then
    cat >"$scratch/expected.Debian" <<'EOF_DEB'
frasalinda (1.1-1) unstable; urgency=medium

  * A change; with a semicolon, an ampersand & and <angle brackets>,
    continued on a second line.
  * Another change.

 -- Ve-LoRu <ve@lo.ru>  Mon, 14 Dec 2026 00:00:00 +0000

frasalinda (1.0-1) unstable; urgency=medium

  * The first release.

 -- Ve-LoRu <ve@lo.ru>  Mon, 05 Jan 2026 00:00:00 +0000
EOF_DEB
    cat >"$scratch/expected.xml" <<'EOF_XML'
  <releases>
    <release version="1.1" date="2026-12-14">
      <description>
        <ul>
          <li>A change; with a semicolon, an ampersand &amp; and &lt;angle brackets&gt;, continued on a second line.</li>
          <li>Another change.</li>
        </ul>
      </description>
    </release>
    <release version="1.0" date="2026-01-05">
      <description>
        <ul>
          <li>The first release.</li>
        </ul>
      </description>
    </release>
  </releases>
EOF_XML
    diff -u "$scratch/expected.Debian" "$scratch/good/doc/changelog.Debian" ||
        fail "the Debian changelog differs"
    diff -u "$scratch/expected.xml" "$scratch/good/doc/releases.xml" ||
        fail "the metainfo releases differ"
    if command -v dpkg-parsechangelog >/dev/null; then
        versions=$(dpkg-parsechangelog -l "$scratch/good/doc/changelog.Debian" --all \
            --format rfc822 | sed -n 's/^Version: //p' | tr '\n' ' ')
        [[ $versions == "1.1-1 1.0-1 " ]] || fail "dpkg reads the versions as: $versions"
    fi
else
    cat "$scratch/good.log"
    fail "a good changelog was refused"
fi

# Mistakes: NAME, the reason expected in the message (CMake wraps it; the
# check unwraps it), the changelog's lines.
mistake() {
    printf '%s\n' "${@:3}" >"$scratch/$1.md"
    if run "$1"; then
        fail "$1: accepted"
    elif ! tr -s ' \n' '  ' <"$scratch/$1.log" | grep -qF -- "$2"; then
        cat "$scratch/$1.log"
        fail "$1: refused without saying \"$2\""
    fi
}
long=$(printf 'word %.0s' {1..16})
mistake not-the-version "the project's version is 1.1" '## 1.0' '- A change.'
mistake older-undated "1.0 is not the newest release, so it needs its date" \
    '## 1.1' '- A change.' '## 1.0' '- Another.'
mistake prose "is neither an item nor its continuation" '## 1.1' 'Some prose.'
mistake too-long "too long for the Debian changelog" '## 1.1' "- $long"
mistake heading "is not \"## <version>\"" '## Version 1.1' '- A change.'
mistake twice "version 1.1 comes twice" '## 1.1' '- A change.' '## 1.1' '- Again.'
mistake empty "1.1 lists no change" '## 1.1'
mistake no-release "names no release" '# Changelog'
mistake bad-date "2026-13-45 is not a date" '## 1.1' '- A change.' '## 1.0 - 2026-13-45' '- Old.'

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "Changelog.cmake: the good changelog made as expected, every mistake refused with its reason"
