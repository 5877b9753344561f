// SPDX-License-Identifier: GPL-3.0-or-later
// firma.txt for any signature text and quote: the written file parses back
// into the signature, the two separators, the quote and the credit line, each
// text as the code page holds it.
//
// Input: [settings][payload...]
//   settings bit 0: the code page (0 Windows-1252, 1 UTF-8);
//   settings bit 1: the payload is UTF-16 code units (1) or UTF-8 (0);
//   the payload's text up to its last LF is the signature, the rest the quote
//   (a line of the library: CR and LF are taken out of it).

#include "FuzzSupport.h"

#include "signature/SignatureFile.h"

#include <cstddef>
#include <cstdint>

using platform::CodePage;

namespace {

// Takes one line, ended by CR LF, off the end of the file.
QByteArray takeLastLine(QByteArray& file, const char* what) {
    fuzz::check(file.endsWith("\r\n"), what, [&] { return fuzz::hex(file); });
    file.chop(2);
    const qsizetype lineFeed = file.lastIndexOf('\n');
    const QByteArray line = file.mid(lineFeed + 1);
    file.truncate(lineFeed + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const CodePage::Kind kind = fuzz::kindFromBit(data[0]);
    const QByteArrayView payload(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString text = (data[0] & 2) ? fuzz::utf16Text(payload)
                                       : QString::fromUtf8(payload.data(), payload.size());
    const qsizetype lastLineFeed = text.lastIndexOf(QLatin1Char('\n'));
    const QString style = lastLineFeed < 0 ? QString() : text.left(lastLineFeed);
    QString quote = text.mid(lastLineFeed + 1);
    quote.remove(QLatin1Char('\r'));

    fuzz::useKind(kind);
    const QString path = fuzz::scratchPath("firma.txt");
    signature::writeSignature(path, style, quote);
    QByteArray file = fuzz::readFile(path);
    const QByteArray whole = file;
    // Read as the program reads a file: in UTF-8 a leading byte-order mark is no text.
    if (kind == CodePage::Kind::Utf8 && file.startsWith(fuzz::Bom))
        file.remove(0, fuzz::Bom.size());

    const QByteArray separator(48, '-');
    const QByteArray credit = takeLastLine(file, "the credit line has no line end");
    fuzz::check(CodePage::active().decode(credit) ==
                    fuzz::representable(signature::CreditLine, kind),
                "the credit line is not the credit", [&] { return fuzz::hex(credit); });
    fuzz::check(takeLastLine(file, "no second separator") == separator,
                "the second separator is not 48 hyphens", [&] { return fuzz::hex(whole); });
    const QByteArray quoteLine = takeLastLine(file, "the quote has no line end");
    fuzz::check(CodePage::active().decode(quoteLine) == fuzz::representable(quote, kind),
                "the quote did not come back", [&] { return fuzz::hex(whole); });
    fuzz::check(takeLastLine(file, "no first separator") == separator,
                "the first separator is not 48 hyphens", [&] { return fuzz::hex(whole); });
    // What is left is the signature text and the line end written after it.
    fuzz::check(file.endsWith("\r\n"), "the signature has no line end",
                [&] { return fuzz::hex(whole); });
    file.chop(2);
    fuzz::check(CodePage::active().decode(file) == fuzz::representable(style, kind),
                "the signature did not come back", [&] { return fuzz::hex(whole); });
    if (kind == CodePage::Kind::Windows1252)
        fuzz::check(whole.size() == fuzz::representable(style, kind).size() +
                                        fuzz::representable(quote, kind).size() + 155,
                    "the file is not its texts plus 155 bytes", [&] { return fuzz::hex(whole); });
    return 0;
}
