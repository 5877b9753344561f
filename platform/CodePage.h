// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The one place where text crosses the file boundary.
//
// Utf8, the system code page on Linux: files are written in UTF-8, and each
// line read is UTF-8 when it is valid UTF-8 and Windows-1252 otherwise, so
// files made on Windows read right as they are.
// Windows1252: reads and writes Windows-1252 only, byte for byte, for mail
// set-ups that expect it (FRASALINDA_CODEPAGE=WINDOWS-1252).
class CodePage {
public:
    enum class Kind { Utf8, Windows1252 };

    explicit constexpr CodePage(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }
    // One line's bytes, without their line end.
    QString decode(QByteArrayView bytes) const;
    // Whether decode() takes these bytes as Windows-1252: every line with a byte
    // past ASCII for Windows1252, only lines that are not UTF-8 for Utf8.
    bool readsAsWindows1252(QByteArrayView bytes) const;
    // Windows1252 writes '?' for a character it cannot hold; Utf8 holds them all.
    QByteArray encode(QStringView text) const;

    // The code page in use by the file services: the system's until set.
    static const CodePage& active();
    static void setActive(Kind kind);

    // Reads FRASALINDA_CODEPAGE; false with a reason for a value we do not know.
    static bool configureFromEnvironment(QString* problem);

private:
    Kind kind_;
};

} // namespace platform
