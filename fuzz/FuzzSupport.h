// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the fuzz targets share: a scratch folder for the files they hand to the
// program, the reference rules they check the program against (line ends, the
// Windows-1252 table, UTF-8), and a check that stops the run with a message.
// The rules here are written from the file formats, not from the program's
// code, so that a fault in one shows as a difference from the other.

#include "platform/CodePage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <type_traits>

namespace fuzz {

// Prints the message and aborts, which libFuzzer reports as a finding and
// saves the input that caused it.
[[noreturn]] void fail(const char* what, const QByteArray& detail = QByteArray());
inline void check(bool condition, const char* what) {
    if (!condition)
        fail(what);
}
// The detail is made only for a failure: made for every check that passes,
// the hex dumps cost more than the code under test.
template <typename Detail>
requires std::is_invocable_r_v<QByteArray, Detail>
inline void check(bool condition, const char* what, Detail&& detail) {
    if (!condition)
        fail(what, detail());
}

// A folder of this process's own, on a memory file system where there is one,
// removed when the process ends. The program's paths use a backslash before
// the file name, as the windows form them.
QString scratchFolder();
QString scratchPath(const char* name);
void writeFile(const QString& path, const QByteArray& bytes);
// Keeps the first size bytes of the file.
void cutFile(const QString& path, qsizetype size);
QByteArray readFile(const QString& path);

// The input channel's read size for a file: the one the input chose (1 to
// 255 bytes, 0 for the usual 64 KiB), but no less than a pass over the file
// in at most maxReads reads. Short reads put a read boundary at every byte of
// a short file; through a long one they would cost a system call a byte.
qsizetype readSizeFor(std::uint8_t chosen, qsizetype fileSize, qsizetype maxReads);

// The code page for one input, chosen by one bit of it.
platform::CodePage::Kind kindFromBit(std::uint8_t byte);
void useKind(platform::CodePage::Kind kind);

// The UTF-8 byte-order mark, which an input channel skips in UTF-8 files.
inline constexpr QByteArrayView Bom = "\xEF\xBB\xBF";

// A file's lines as its bytes, without their ends: CR LF, a lone CR and a lone
// LF each end a line, and a last line without an end is a line. An empty file
// has no lines. In UTF-8 a leading byte-order mark is not part of line 1.
// The lines are views into the file's bytes (a copy a line cost more than the
// code under test), kept in room that stays from file to file: grown anew for
// each long file, a list of them cost more than the program's own reading.
class LineViews {
public:
    void split(QByteArrayView file, platform::CodePage::Kind kind);
    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    QByteArrayView operator[](qsizetype i) const { return views_[i]; }
    const QByteArrayView* begin() const { return views_.get(); }
    const QByteArrayView* end() const { return views_.get() + size_; }

private:
    std::unique_ptr<QByteArrayView[]> views_;
    qsizetype room_ = 0;
    qsizetype size_ = 0;
};

// The character a Windows-1252 byte stands for. The five bytes the code page
// leaves undefined stand for the C1 control of the same number, so that every
// byte reads back as itself.
char16_t windows1252Char(std::uint8_t byte);
// The byte for a character, or -1 when Windows-1252 has none.
int windows1252Byte(char16_t c);

// Whether the bytes are UTF-8 as the standard allows it: no overlong forms, no
// surrogates, nothing above U+10FFFF, no truncated sequence.
bool isValidUtf8(QByteArrayView bytes);

// The text as the code page can hold it: every code point it has no bytes for
// (a lone surrogate in UTF-8) becomes '?'.
QString representable(QStringView text, platform::CodePage::Kind kind);

// Text from fuzzer bytes: UTF-16 code units as they come (lone surrogates
// included), little-endian, an odd last byte dropped.
QString utf16Text(QByteArrayView bytes);

QByteArray hex(QByteArrayView bytes);

} // namespace fuzz
