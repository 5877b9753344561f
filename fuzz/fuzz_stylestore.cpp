// SPDX-License-Identifier: GPL-3.0-or-later
// The signature style store: any file loads, and what was loaded saves back
// so that loading it again gives the same text; a second save writes the very
// same bytes, so saving never grows the file.
//
// Input: [settings][read size][file bytes...]
//   settings bit 0: the code page (0 Windows-1252, 1 UTF-8);
//   read size: the input channel's read size, 1 to 255 bytes (more where a
//   pass over the file would take more than 64 reads), 0 for the usual.

#include "FuzzSupport.h"

#include "platform/RuntimeError.h"
#include "platform/TextChannel.h"
#include "signature/StyleStore.h"

#include <cstddef>
#include <cstdint>

using platform::CodePage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const CodePage::Kind kind = fuzz::kindFromBit(data[0]);
    const QByteArray file(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    // Four passes over the file (a count and a read, loaded twice).
    platform::TextChannel::setReadSize(fuzz::readSizeFor(data[1], file.size(), 64));
    fuzz::useKind(kind);
    const QString path = fuzz::scratchPath("sign.vlr");
    fuzz::writeFile(path, file);

    static fuzz::LineViews lines; // kept for its room
    lines.split(file, kind);
    QString loaded;
    try {
        loaded = signature::loadStyle(path);
    } catch (const platform::RuntimeError& error) {
        fuzz::check(error.number() == platform::Overflow && lines.size() > 32767, "loading failed",
                    [&] { return "error " + QByteArray::number(error.number()); });
        return 0;
    }
    fuzz::check(lines.size() <= 32767, "more lines than an Integer counts loaded");

    // Each line decoded, followed by CR LF; and the bytes a save should write.
    // Sized up front: grown a line at a time, they cost more than the loading.
    const qsizetype ends = 2 * lines.size();
    QString expected;
    expected.reserve(file.size() + ends);
    QByteArray canonical; // a byte UTF-8 cannot read is 3 bytes of U+FFFD
    canonical.reserve(3 * file.size() + ends + fuzz::Bom.size());
    QByteArray joined; // the lines with CR LF ends, as Windows-1252 keeps them
    joined.reserve(file.size() + ends);
    for (const QByteArrayView line : lines) {
        joined += line;
        joined += "\r\n";
        const QString text = CodePage::active().decode(line);
        expected += text;
        expected += QLatin1String("\r\n");
        canonical += CodePage::active().encode(text);
        canonical += "\r\n";
    }
    fuzz::check(loaded == expected, "the loaded text is not the file's lines",
                [&] { return fuzz::hex(file); });
    // A UTF-8 text that starts with U+FEFF needs a byte-order mark in front of it.
    if (kind == CodePage::Kind::Utf8 && canonical.startsWith(fuzz::Bom))
        canonical.prepend(fuzz::Bom.toByteArray());

    signature::saveStyle(path, loaded);
    const QByteArray saved = fuzz::readFile(path);
    // An empty text is saved as one empty line.
    fuzz::check(saved == (lines.isEmpty() ? QByteArray("\r\n") : canonical),
                "the saved file is not the text's lines",
                [&] { return fuzz::hex(file) + " | " + fuzz::hex(saved); });
    if (kind == CodePage::Kind::Windows1252)
        fuzz::check(saved == (lines.isEmpty() ? QByteArray("\r\n") : joined),
                    "saving changed the bytes of a line", [&] { return fuzz::hex(saved); });

    const QString reloaded = signature::loadStyle(path);
    fuzz::check(reloaded == (lines.isEmpty() ? QStringLiteral("\r\n") : loaded),
                "load, save, load changed the text", [&] { return fuzz::hex(file); });
    signature::saveStyle(path, reloaded);
    fuzz::check(fuzz::readFile(path) == saved, "a second save wrote other bytes",
                [&] { return fuzz::hex(file); });
    return 0;
}
