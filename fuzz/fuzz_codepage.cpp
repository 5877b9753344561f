// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding and encoding in each code page: any bytes decode and come back as
// the same bytes wherever the text can hold them, and any text, lone
// surrogates included, encodes to bytes that decode to it, with '?' for each
// character the code page has no bytes for. Neither step may fail.
//
// Input: [settings][payload...]
//   settings bit 0: the code page (0 Windows-1252, 1 UTF-8);
//   the payload is read twice: as file bytes, and as UTF-16 text.

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

using platform::CodePage;

namespace {

// Only called on bytes that passed isValidUtf8.
QString decodeValidUtf8(QByteArrayView bytes) {
    QString text;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = std::uint8_t(bytes[i]);
        const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = length == 1   ? b
                     : length == 2 ? (b & 0x1F)
                     : length == 3 ? (b & 0x0F)
                                   : (b & 0x07);
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (std::uint8_t(bytes[i + k]) & 0x3F);
        // Appended by hand: QString::fromUcs4 would drop a leading U+FEFF.
        if (c >= 0x10000) {
            text += QChar(QChar::highSurrogate(c));
            text += QChar(QChar::lowSurrogate(c));
        } else {
            text += QChar(char16_t(c));
        }
        i += length;
    }
    return text;
}

void bytesComeBack(const CodePage& page, QByteArrayView bytes) {
    const QString text = page.decode(bytes);
    const QByteArray again = page.encode(text);
    if (page.kind() == CodePage::Kind::Windows1252) {
        fuzz::check(text.size() == bytes.size(), "a byte did not decode to one character",
                    [&] { return fuzz::hex(bytes); });
        for (qsizetype i = 0; i < bytes.size(); ++i)
            fuzz::check(text[i].unicode() == fuzz::windows1252Char(std::uint8_t(bytes[i])),
                        "a byte decoded to the wrong character", [&] {
                            return "byte " + QByteArray::number(i) + " of " + fuzz::hex(bytes);
                        });
        fuzz::check(again == bytes, "Windows-1252 bytes did not come back",
                    [&] { return fuzz::hex(bytes) + " | " + fuzz::hex(again); });
    } else if (fuzz::isValidUtf8(bytes)) {
        fuzz::check(text == decodeValidUtf8(bytes), "valid UTF-8 decoded wrongly",
                    [&] { return fuzz::hex(bytes); });
        fuzz::check(again == bytes, "valid UTF-8 did not come back",
                    [&] { return fuzz::hex(bytes) + " | " + fuzz::hex(again); });
    } else {
        // A line that is not UTF-8 is Windows-1252, a character a byte; its
        // bytes cannot come back, but what they read as must.
        fuzz::check(text.size() == bytes.size(),
                    "a line that is not UTF-8 did not read as Windows-1252",
                    [&] { return fuzz::hex(bytes); });
        for (qsizetype i = 0; i < bytes.size() && i < text.size(); ++i)
            fuzz::check(text[i].unicode() == fuzz::windows1252Char(std::uint8_t(bytes[i])),
                        "a line that is not UTF-8 did not read as Windows-1252", [&] {
                            return "byte " + QByteArray::number(i) + " of " + fuzz::hex(bytes);
                        });
        fuzz::check(fuzz::isValidUtf8(again), "encoding gave broken UTF-8",
                    [&] { return fuzz::hex(again); });
        fuzz::check(page.decode(again) == text, "decoded broken UTF-8 did not survive a round",
                    [&] { return fuzz::hex(bytes); });
    }
}

void textComesBack(const CodePage& page, const QString& text) {
    const QByteArray bytes = page.encode(text);
    const QString expected = fuzz::representable(text, page.kind());
    const QString back = page.decode(bytes);
    fuzz::check(back == expected, "encoded text did not decode to what the code page holds", [&] {
        return fuzz::hex(
                   QByteArrayView(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)) +
               " | " + fuzz::hex(bytes);
    });
    if (page.kind() == CodePage::Kind::Windows1252)
        fuzz::check(bytes.size() == expected.size(), "not one byte a character",
                    [&] { return fuzz::hex(bytes); });
    else
        fuzz::check(fuzz::isValidUtf8(bytes), "encoding gave broken UTF-8",
                    [&] { return fuzz::hex(bytes); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const CodePage::Kind kind = fuzz::kindFromBit(data[0]);
    const QByteArrayView payload(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    fuzz::useKind(kind);
    bytesComeBack(CodePage::active(), payload);
    textComesBack(CodePage::active(), fuzz::utf16Text(payload));
    return 0;
}
