#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the seed inputs of every fuzz target into fuzz/corpus/<target>/.

Each target's input starts with a settings byte (bit 0: 0 Windows-1252,
1 UTF-8) and the layout its source describes. The seeds are the sample data
folder, the hostile-input suite's files and the documented library and
signature examples, in both code pages. Regression inputs that a run found
sit beside them, named regression-*, and are not touched here.
"""
import hashlib
import pathlib
import struct

root = pathlib.Path(__file__).resolve().parent.parent
corpus = root / "fuzz" / "corpus"
sample_library = (root / "data" / "sample" / "biblio.vlr").read_bytes()
sample_style = (root / "data" / "sample" / "sign.vlr").read_bytes()
W1252, UTF8 = 0, 1
BOM = b"\xef\xbb\xbf"


def every_byte_but_line_ends(length):
    pool = bytes(b for b in range(256) if b not in (10, 13))
    return (pool * (length // len(pool) + 1))[:length]


# Files as users, editors and other programs write them.
files = {
    "sample-library": sample_library,
    "sample-style": sample_style,
    "empty": b"",
    "one-line-no-end": b"A",
    "crlf-lf-cr-mixed": b"A\r\nB\nC\rD\r\n",
    "lone-cr": b"A\rB\rC",
    "cr-cr-lf": b"A\r\r\nB\r\n",
    "lf-cr": b"A\n\rB",
    "lone-cr-last": b"A\rB\r",
    "only-line-ends": b"\r\n\r\n\n\r\r",
    "nul-bytes": b"\0dos\0 tres \0\r\n\0",
    "undefined-1252-bytes": b"\x81\x8d\x8f\x90\x9d\r\n",
    "bytes-80-9f": bytes(range(0x80, 0xA0)) + b"\r\n",
    "control-characters": b"\x01\x02\x07\x08\t\x0b\x0c\x1b\x1f\x7f\r\n",
    "every-byte-but-line-ends": every_byte_but_line_ends(254),
    "accented-1252": "Más vale pájaro en mano\r\nque ciento volando.\r\n".encode("cp1252"),
    "accented-utf8": "Más vale pájaro en mano\r\nque ciento volando.\r\n".encode(),
    "utf8-bom": BOM + "adiós\r\nhola\r\n".encode(),
    "utf8-bom-only": BOM,
    "utf8-bom-twice": BOM + BOM + b"x\r\n",
    "utf8-bom-inside": b"a\r\n" + BOM + b"b\r\n",
    "utf8-mixed": b"\0\xc3\xb1\xf0\x9f\x98\x80e\xcc\x81\xe2\x80\xa8x\xef\xbb\xbf\r\n",
    "utf8-broken": b"\xc0\x80|\xed\xa0\x80|\xe2\x82|\xf4\x90\x80\x80|\xc3\r\n\xff",
    "line-separators-utf8": "uno\u2028dos\u2029tres\r\n".encode(),
    "terminator-look-alikes": b" -.-\t-.- \r\n-.-x\r\n-.-\r\n",
    "terminator-after-lone-cr": b"A\r-.-\rB",
    "long-line": b"x" * 3000 + b"\r\n",
}

# The documented quote libraries.
libraries = {
    "abc-terminator": b"A\r\nB\r\nC\r\n-.-\r\n",
    "ab-terminator": b"A\r\nB\r\n-.-\r\n",
    "terminator-first": b"-.-\r\nA\r\nB\r\nC\r\nD\r\n",
    "single-quote": b"A\r\n",
    "terminator-alone": b"-.-\r\n",
    "two-lines": b"A\r\nB\r\n",
    "empty-quote": b"A\r\n\r\nB\r\n-.-\r\n",
    "empty": b"",
    "line-breakers": "uno\u2028dos\u2029tres\ufdd0cuatro\ufdd1cinco\r\nseis\r\n".encode(),
}


def write(target, name, data):
    folder = corpus / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def main():
    for name, data in files.items():
        for kind, label in ((W1252, "1252"), (UTF8, "utf8")):
            # Read sizes: the usual one, and one that puts ends on odd boundaries.
            write("textchannel", f"{name}-{label}", bytes([kind | 0b1010100, 0]) + data)
            write("textchannel", f"{name}-{label}-reads-of-3", bytes([kind | 0b0101010, 3]) + data)
            write("stylestore", f"{name}-{label}", bytes([kind, 0]) + data)
            write("codepage", f"{name}-{label}", bytes([kind]) + data)
    write("stylestore", "three-lines-1252", b"\0\0" + b"Ana\r\nBeatriz\r\nCarmen\r\n")
    write("stylestore", "three-lines-no-last-end-1252", b"\0\2" + b"Ana\r\nBeatriz\r\nCarmen")
    write("stylestore", "one-empty-line-1252", b"\0\0\r\n")
    utf16 = "Más ¿€? 😀 \u2028 \ud800 fin".encode("utf-16-le", "surrogatepass")
    write("codepage", "utf16-text-1252", b"\0" + utf16)
    write("codepage", "utf16-text-utf8", b"\1" + utf16)

    # Scripts: 0 step, 1 random pick (two bytes a draw), 2 count, 3|share<<2 cut.
    steps_and_picks = bytes([0, 0, 0, 0, 1, 0, 0, 1, 0, 0x80, 1, 0xFF, 0xFF, 0, 1, 0x55, 0x55, 2, 0])
    cut = bytes([0, 0, 3 | (40 << 2), 0, 1, 0xFF, 0xFF, 2, 1, 0, 0, 0, 3, 0])
    for name, library in list(libraries.items()) + [("sample", sample_library[:2000])]:
        for kind, label in ((W1252, "1252"), (UTF8, "utf8")):
            for script_name, script in (("steps-picks", steps_and_picks), ("cut", cut)):
                write("quotes", f"{name}-{label}-{script_name}",
                      bytes([kind, len(script)]) + script + library)
            write("quotes", f"{name}-{label}-reads-of-2",
                  bytes([kind | (2 << 3), len(steps_and_picks)]) + steps_and_picks + library)
    # Repeated to 64 KiB: 32768 two-byte lines, one more than a count holds;
    # 16384 four-byte lines, which count.
    write("quotes", "repeated-past-the-count", bytes([6, 1, 0]) + b"A\n")
    write("quotes", "repeated-within-the-count", bytes([6, 3, 0, 1, 0x80]) + b"AB\r\n")

    style_lines = sample_style.decode("cp1252")
    quote = sample_library.split(b"\r\n")[0].decode("cp1252")
    signatures = {
        "sample": style_lines + "\n" + quote,
        "empty-style": "\n" + quote,
        "no-style-line-end": "Ana García\n" + quote,
        "empty-both": "\n",
        "outside-1252": "Zoë 😀 \u0394\u2028\n¿Ω? \u20ac",
        "zero-width-no-break-space-first": "\ufeffAna\n\ufeffcita",
        "separator-in-style": "-" * 48 + "\r\n" + "-" * 48 + "\n" + "-" * 48,
    }
    for name, text in signatures.items():
        for kind, label in ((W1252, "1252"), (UTF8, "utf8")):
            write("signature", f"{name}-{label}", bytes([kind]) + text.encode("utf-8"))
            write("signature", f"{name}-{label}-utf16",
                  bytes([kind | 2]) + text.encode("utf-16-le", "surrogatepass"))
    write("signature", "lone-surrogates-utf8-utf16",
          b"\3" + "a\ud800b\n\udc00c".encode("utf-16-le", "surrogatepass"))

    # The kept cycle: files of the folder "fuzz" over the library A B C -.- D E F.
    for name, data in cycle_files().items():
        write("cyclestore", name, data)


MASK = (1 << 64) - 1


def text_hash(data):
    """The program's 64-bit text hash, written again from its definition."""
    k1, k2 = 0x9e3779b97f4a7c15, 0xc2b2ae3d27d4eb4f

    def mix(h, word):
        h ^= (word * k1) & MASK
        return ((((h << 29) | (h >> 35)) & MASK) * k2) & MASK
    h = mix(k2, len(data))
    whole = len(data) - len(data) % 8
    for i in range(0, whole, 8):
        h = mix(h, int.from_bytes(data[i:i + 8], "little"))
    h = mix(h, int.from_bytes(data[whole:], "little"))
    for multiplier in (0xff51afd7ed558ccd, 0xc4ceb9fe1a85ec53):
        h ^= h >> 33
        h = (h * multiplier) & MASK
    return h ^ (h >> 33)


def cycle_file(shown, last, key=hashlib.sha256(b"fuzz").digest()[:16]):
    body = (b"FRLCYCLE" + struct.pack("<II", 2, 1 if last is not None else 0) + key +
            struct.pack("<QI", last or 0, len(shown)) +
            b"".join(struct.pack("<Q", h) for h in sorted(shown)))
    return body + struct.pack("<Q", text_hash(body))


def cycle_files():
    quotes = [text_hash(q) for q in (b"A", b"B", b"C", b"D", b"E", b"F")]
    whole = cycle_file(quotes[:3], quotes[2])
    return {
        "nothing-shown": cycle_file([], None),
        "three-shown": whole,
        "all-shown": cycle_file(quotes, quotes[5]),
        "others-shown": cycle_file([text_hash(b"X"), text_hash(b"Y")], text_hash(b"Y")),
        "another-folder": cycle_file(quotes[:3], quotes[2], key=bytes(16)),
        "cut-short": whole[:-3],
        "checksum-off": whole[:-1] + bytes([whole[-1] ^ 1]),
        "empty": b"",
    }


if __name__ == "__main__":
    main()
