# SPDX-License-Identifier: GPL-3.0-or-later
"""Libraries and signatures that nobody wrote with care, through the real
program and its real widgets: each must come back byte for byte in firma.txt.
(The failing kinds, a directory, a dangling link, too many lines, are in the
start-up failures of test_scenarios.py; the in-process suite tests many more.)"""

import pytest

from program import WINDOWS_1252, firma, firma_1252, quote_of, split_lines, written_quote, written_style
from samples import STYLE, sample_folder


def noise(size):
    """Bytes that look like nothing in particular, the same on every run."""
    state, out = 0x2545F491, bytearray()
    for _ in range(size):
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out.append(state >> 24)
    return bytes(out)


EVERY_BYTE = bytes(b for b in range(256) if b not in b"\r\n")
UNBROKEN_MIB = b"x" * (1 << 20)
NOISE = noise(64 * 1024)

# library, sign.vlr, the quotes that Siguiente shows from the start
CASES = {
    "every_byte": (EVERY_BYTE + b"\r\nB\r\n", EVERY_BYTE + b"\r\n", [EVERY_BYTE, b"B", EVERY_BYTE]),
    "unbroken_mib": (UNBROKEN_MIB + b"\r\nB\r\n", STYLE, [UNBROKEN_MIB, b"B", UNBROKEN_MIB]),
    "binary_noise": (NOISE, NOISE, split_lines(NOISE)[:4]),
    "mixed_line_ends": (b"A\rB\nC\r\n\r\nD", b"Ana\rLuis\nCalle 2", [b"A", b"B", b"C", b"", b"D", b"A"]),
    "lines_32767": (b"".join(b"L%d\r\n" % n for n in range(1, 32768)), STYLE, [b"L1", b"L2"]),
}


@pytest.mark.parametrize("case", list(CASES))
def test_library(case, x_session):
    """By default each line is written in UTF-8 as what it is (UTF-8 when it is
    valid UTF-8, Windows-1252 otherwise)."""
    check_library(x_session, case, windows1252=False)


@pytest.mark.parametrize("case", ["every_byte", "binary_noise"])
def test_library_windows1252(case, x_session):
    """With FRASALINDA_CODEPAGE=WINDOWS-1252 every byte comes back as it was."""
    check_library(x_session, case, windows1252=True)


def check_library(x_session, case, windows1252):
    """The case's files through start-up and Siguiente: firma.txt each time,
    byte for byte, and the files themselves only read."""
    library_bytes, style_bytes, steps = CASES[case]
    folder = sample_folder()
    folder.write("biblio.vlr", library_bytes)
    folder.write("sign.vlr", style_bytes)
    quotes = [line for line in split_lines(library_bytes) if line != b"-.-"]
    if windows1252:
        # Loading ends every line of the signature with CR LF.
        style_block = b"".join(line + b"\r\n" for line in split_lines(style_bytes))
        expected_firma = firma_1252
    else:
        style_block = written_style(style_bytes)
        quotes = [written_quote(line) for line in quotes]
        steps = [written_quote(line) for line in steps]
        expected_firma = firma
    s = x_session(folder, env=WINDOWS_1252 if windows1252 else None)
    written = s.folder.read("firma.txt")
    assert quote_of(written) in quotes, "the start-up quote is a line of the library"
    assert written == expected_firma(style_block, quote_of(written)), "firma.txt after start-up"
    for number, quote in enumerate(steps, 1):
        written = s.siguiente()
        assert written == expected_firma(style_block, quote), f"firma.txt after Siguiente #{number}"
    assert s.folder.read("biblio.vlr") == library_bytes, "biblio.vlr is only read"
    assert s.folder.read("sign.vlr") == style_bytes, "sign.vlr is only read"
    s.salir()

