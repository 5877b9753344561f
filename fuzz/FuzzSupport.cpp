// SPDX-License-Identifier: GPL-3.0-or-later
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace fuzz {

void fail(const char* what, const QByteArray& detail) {
    std::fprintf(stderr, "\n== fuzz check failed: %s\n", what);
    if (!detail.isEmpty())
        std::fprintf(stderr, "== %s\n", detail.constData());
    std::fflush(stderr);
    std::abort();
}

QString scratchFolder() {
    // Replacing a file syncs it; on a memory file system that costs nothing.
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        auto made =
            std::make_unique<QTemporaryDir>(base + QStringLiteral("/frasalinda-fuzz-XXXXXX"));
        check(made->isValid(), "no scratch folder");
        return made;
    }();
    return folder->path();
}

QString scratchPath(const char* name) {
    return scratchFolder() + QLatin1Char('\\') + QLatin1String(name);
}

namespace {

QString onDisk(const QString& path) {
    QString native = path;
    native.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return native;
}

} // namespace

// By plain system calls: QFile adds a status call to each open, and most
// targets write a file for every input.
void writeFile(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(onDisk(path)).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(fd >= 0, "cannot write a scratch file");
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        check(written > 0, "short write to a scratch file");
        done += written;
    }
    check(::close(fd) == 0, "cannot close a scratch file");
}

void cutFile(const QString& path, qsizetype size) {
    check(::truncate(QFile::encodeName(onDisk(path)).constData(), off_t(size)) == 0,
          "cannot cut a scratch file");
}

QByteArray readFile(const QString& path) {
    QFile file(onDisk(path));
    check(file.open(QIODevice::ReadOnly), "cannot read a scratch file");
    return file.readAll();
}

qsizetype readSizeFor(std::uint8_t chosen, qsizetype fileSize, qsizetype maxReads) {
    if (chosen == 0)
        return 64 * 1024;
    return qMax<qsizetype>(chosen, (fileSize + maxReads - 1) / maxReads);
}

platform::CodePage::Kind kindFromBit(std::uint8_t byte) {
    return (byte & 1) ? platform::CodePage::Kind::Utf8 : platform::CodePage::Kind::Windows1252;
}

void useKind(platform::CodePage::Kind kind) {
    platform::CodePage::setActive(kind);
}

void LineViews::split(QByteArrayView file, platform::CodePage::Kind kind) {
    // A file has at most one line more than it has bytes.
    if (room_ < file.size() + 1) {
        room_ = std::max(file.size() + 1, 2 * room_);
        views_ = std::make_unique_for_overwrite<QByteArrayView[]>(size_t(room_));
    }
    size_ = 0;
    if (kind == platform::CodePage::Kind::Utf8 && file.startsWith(Bom))
        file = file.sliced(Bom.size());
    // By memchr, each end's next place kept until passed: a loop over the bytes
    // here costs a traced comparison per byte.
    const char* const end = file.data() + file.size();
    const auto next = [end](const char* from, char c) {
        const void* found = std::memchr(from, c, size_t(end - from));
        return found ? static_cast<const char*>(found) : end;
    };
    const char* start = file.data();
    const char* cr = start;
    const char* lf = start;
    for (bool first = true; start != end; first = false) {
        if (first || cr < start)
            cr = next(start, '\r');
        if (first || lf < start)
            lf = next(start, '\n');
        const char* stop = std::min(cr, lf);
        views_[size_++] = QByteArrayView(start, stop);
        if (stop == end)
            break;
        start = stop + ((*stop == '\r' && stop + 1 != end && stop[1] == '\n') ? 2 : 1);
    }
}

char16_t windows1252Char(std::uint8_t byte) {
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    return (byte >= 0x80 && byte < 0xA0) ? high[byte - 0x80] : char16_t(byte);
}

int windows1252Byte(char16_t c) {
    static const std::unique_ptr<short[]> reverse = [] {
        auto table = std::make_unique<short[]>(0x10000);
        for (int c = 0; c < 0x10000; ++c)
            table[c] = -1;
        for (int b = 0; b < 256; ++b)
            table[windows1252Char(std::uint8_t(b))] = short(b);
        return table;
    }();
    return reverse[c];
}

bool isValidUtf8(QByteArrayView bytes) {
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = std::uint8_t(bytes[i]);
        int length = 0;
        char32_t c = 0;
        char32_t lowest = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            length = 2, c = b & 0x1F, lowest = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, c = b & 0x0F, lowest = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, c = b & 0x07, lowest = 0x10000;
        } else {
            return false;
        }
        if (i + length > bytes.size())
            return false;
        for (int k = 1; k < length; ++k) {
            const auto next = std::uint8_t(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

QString representable(QStringView text, platform::CodePage::Kind kind) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool pair =
            c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (kind == platform::CodePage::Kind::Utf8) {
            if (pair) {
                out += c;
                out += text[++i];
            } else {
                out += c.isSurrogate() ? QLatin1Char('?') : c;
            }
        } else {
            if (pair)
                ++i;
            out += (!pair && windows1252Byte(c.unicode()) >= 0) ? c : QLatin1Char('?');
        }
    }
    return out;
}

QString utf16Text(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t(std::uint8_t(bytes[i]) | (std::uint8_t(bytes[i + 1]) << 8)));
    return text;
}

QByteArray hex(QByteArrayView bytes) {
    return bytes.first(qMin<qsizetype>(bytes.size(), 256)).toByteArray().toHex(' ') +
           (bytes.size() > 256 ? " ..." : "");
}

} // namespace fuzz

// The sanitizer's settings for every run of a target, however started; the
// environment's ASAN_OPTIONS still come after them. A quarantine of 16 MiB in
// place of 256: one input frees far less, so a use after free within an input
// is still caught, but 256 MiB of freed blocks kept apart meant fresh pages,
// and a page fault each, for most allocations. Memory is not handed back to
// the system every few seconds, for the same faults when it comes back.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1";
}
