// SPDX-License-Identifier: GPL-3.0-or-later
// The line reader: any bytes as a file, read through an input channel whose
// read size the input also chooses, so that CR, LF and CR LF fall on every
// read boundary. Every byte must come back, in the lines or as their ends.
//
// Input: [settings][read size][file bytes...]
//   settings bit 0: the code page (0 Windows-1252, 1 UTF-8);
//   settings bits 1-7: for line n, bit 1 + n % 7 set reads it as bytes, clear
//   reads it as text;
//   read size: 1 to 255 bytes a read (more where the file would take more
//   than 256 reads), 0 for the channel's usual size.

#include "FuzzSupport.h"

#include "platform/RuntimeError.h"
#include "platform/TextChannel.h"

#include <cstddef>
#include <cstdint>

using platform::CodePage;
using platform::RuntimeError;
using platform::TextChannel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::uint8_t settings = data[0];
    const CodePage::Kind kind = fuzz::kindFromBit(settings);
    const QByteArray file(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const qsizetype readSize = fuzz::readSizeFor(data[1], file.size(), 256);

    fuzz::useKind(kind);
    TextChannel::setReadSize(readSize);
    const QString path = fuzz::scratchPath("lines.txt");
    fuzz::writeFile(path, file);

    // Walk the file alongside the lines the channel gives: each line must be
    // the next bytes, followed by one line end or by the end of the file.
    qsizetype position = 0;
    if (kind == CodePage::Kind::Utf8 && file.startsWith(fuzz::Bom))
        position = fuzz::Bom.size();
    static fuzz::LineViews expected; // kept for its room
    expected.split(file, kind);

    TextChannel channel(1, path, TextChannel::Mode::Input);
    qsizetype n = 0;
    while (!channel.atEnd()) {
        fuzz::check(n < expected.size(), "more lines than the file holds",
                    [&] { return fuzz::hex(file); });
        QByteArray line;
        if (settings & (2 << (n % 7))) {
            line = channel.readLineBytes();
            fuzz::check(line == expected[n], "a line is not the file's bytes", [&] {
                return "line " + QByteArray::number(n) + ": " + fuzz::hex(line) + " | expected " +
                       fuzz::hex(expected[n]);
            });
            fuzz::check(TextChannel::lineText(line) == CodePage::active().decode(line),
                        "a line's text is not its bytes decoded", [&] { return fuzz::hex(line); });
        } else {
            const QString text = channel.readLine();
            fuzz::check(text == CodePage::active().decode(expected[n]),
                        "a line read as text is not its bytes decoded", [&] {
                            return "line " + QByteArray::number(n) + ": " + fuzz::hex(expected[n]);
                        });
            // The text's bytes are the ones it was decoded from.
            line = expected[n].toByteArray();
        }
        fuzz::check(!line.contains('\r') && !line.contains('\n'), "a line holds a line end");
        fuzz::check(file.mid(position, line.size()) == line, "a line is not the next bytes");
        position += line.size();
        if (position < file.size()) {
            const char end = file[position];
            fuzz::check(end == '\r' || end == '\n', "a line stops short of a line end",
                        [&] { return "at byte " + QByteArray::number(position); });
            position +=
                (end == '\r' && position + 1 < file.size() && file[position + 1] == '\n') ? 2 : 1;
        }
        ++n;
    }
    fuzz::check(n == expected.size(), "the channel ended early", [&] {
        return QByteArray::number(n) + " of " + QByteArray::number(expected.size()) + " lines";
    });
    fuzz::check(position == file.size(), "bytes left unread at the end", [&] {
        return QByteArray::number(position) + " of " + QByteArray::number(file.size());
    });

    // Reading past the end is error 62, and stays so.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int number = 0;
        try {
            channel.readLineBytes();
        } catch (const RuntimeError& error) {
            number = error.number();
        }
        fuzz::check(number == platform::InputPastEndOfFile, "reading past the end is not error 62",
                    [&] { return QByteArray::number(number); });
    }
    channel.close();
    return 0;
}
