// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TextChannel.h"

#include "platform/CodePage.h"
#include "platform/FileReplacement.h"
#include "platform/InputFile.h"
#include "platform/Paths.h"
#include "platform/RuntimeError.h"

#include <bitset>
#include <cstring>

namespace platform {

namespace {

qsizetype readChunk = 64 * 1024;
constexpr int HighestChannel = 511;
constexpr QByteArrayView ByteOrderMark = "\xEF\xBB\xBF";

// Where the line that starts at begin ends (CR or LF), or end. Two memchr
// scans beat one loop testing both bytes: the count reads the whole library
// before every random pick. lf is where the next LF was found last; it is
// looked for again only once passed, or a file of CR line ends would be
// scanned to the end of the buffer at every line.
qsizetype lineEnd(const char* data, qsizetype begin, qsizetype end, qsizetype& lf) {
    if (lf < begin) {
        const void* found = std::memchr(data + begin, '\n', static_cast<size_t>(end - begin));
        lf = found ? static_cast<const char*>(found) - data : end;
    }
    const qsizetype stop = lf;
    const void* cr = std::memchr(data + begin, '\r', static_cast<size_t>(stop - begin));
    return cr ? static_cast<const char*>(cr) - data : stop;
}

std::bitset<HighestChannel + 1>& channelsInUse() {
    static std::bitset<HighestChannel + 1> inUse;
    return inUse;
}

} // namespace

TextChannel::TextChannel(int number, const QString& path, Mode mode)
    : number_(number), path_(nativePath(path)) {
    Q_ASSERT(number >= 1 && number <= HighestChannel);
    if (channelsInUse().test(number_))
        throw RuntimeError(FileAlreadyOpen);

    if (mode == Mode::Output) {
        replacement_ = std::make_unique<FileReplacement>(path_);
    } else {
        fd_ = openInputFile(path_);
        // Exactly the read size: resize() would round 64 KiB up to 128 KiB,
        // which the allocator maps and unmaps for every channel.
        buffer_ = QByteArray(readChunk, Qt::Uninitialized);
        try {
            if (CodePage::active().kind() == CodePage::Kind::Utf8)
                skipByteOrderMark();
        } catch (...) {
            release();
            throw;
        }
    }
    channelsInUse().set(number_);
}

TextChannel::~TextChannel() {
    release();
}

void TextChannel::release() noexcept {
    if (fd_ >= 0) {
        closeInputFile(fd_);
        fd_ = -1;
    }
    replacement_.reset(); // an unfinished replacement removes its temporary file
    // Only once: after close() the number may already belong to another channel.
    if (number_ != 0) {
        channelsInUse().reset(number_);
        number_ = 0;
    }
}

void TextChannel::skipByteOrderMark() {
    // A UTF-8 file saved with a byte-order mark: the mark is not part of line 1.
    skipInputFilePrefix(fd_, ByteOrderMark, path_);
}

bool TextChannel::fill() {
    if (begin_ < end_)
        return true;
    const qsizetype got = readInputFile(fd_, buffer_.data(), buffer_.size(), path_);
    begin_ = 0;
    end_ = got;
    lf_ = -1;
    return got > 0;
}

bool TextChannel::atEnd() {
    Q_ASSERT(fd_ >= 0);
    return !fill();
}

QString TextChannel::readLine() {
    return lineText(readLineBytes());
}

QString TextChannel::lineText(QByteArrayView lineBytes) {
    return CodePage::active().decode(lineBytes);
}

const QByteArray& TextChannel::readLineBytes() {
    Q_ASSERT(fd_ >= 0);
    if (!fill())
        throw RuntimeError(InputPastEndOfFile);
    QByteArray& line = line_;
    line.resize(0); // keeps its capacity: a long library costs no allocation a line
    for (;;) {
        const char* data = buffer_.constData();
        const qsizetype i = lineEnd(data, begin_, end_, lf_);
        line.append(data + begin_, i - begin_);
        if (i < end_) {
            const bool carriageReturn = data[i] == '\r';
            begin_ = i + 1;
            if (carriageReturn && fill() && buffer_.at(begin_) == '\n')
                ++begin_;
            break;
        }
        begin_ = end_;
        if (!fill())
            break; // a last line without an end is a whole line
    }
    return line;
}

void TextChannel::setReadSize(qsizetype bytes) {
    Q_ASSERT(bytes > 0);
    readChunk = bytes;
}

void TextChannel::writeLine(QStringView text) {
    Q_ASSERT(replacement_);
    QByteArray bytes = CodePage::active().encode(text);
    // A UTF-8 file that starts with U+FEFF would lose it to the reader, which
    // takes it for a byte-order mark: a mark in front keeps it.
    if (!written_ && CodePage::active().kind() == CodePage::Kind::Utf8 &&
        bytes.startsWith(ByteOrderMark))
        bytes.prepend(ByteOrderMark);
    written_ = true;
    bytes.append("\r\n", 2);
    replacement_->write(bytes);
}

void TextChannel::close() {
    if (replacement_) {
        const auto finishing = std::move(replacement_);
        try {
            finishing->commit();
        } catch (...) {
            release();
            throw;
        }
    }
    release();
}

} // namespace platform
