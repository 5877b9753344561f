// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/LineReader.h"

#include "platform/InputFile.h"

#include <cstring>

namespace library {

namespace {

constexpr qsizetype ReadSize = 64 * 1024;
constexpr QByteArrayView ByteOrderMark = "\xEF\xBB\xBF";

} // namespace

LineReader::LineReader(const QByteArray& nativePath, qsizetype longestLine)
    : path_(nativePath), longest_(longestLine) {
    fd_ = platform::openInputFile(path_);
    try {
        platform::skipInputFilePrefix(fd_, ByteOrderMark, path_);
    } catch (...) {
        platform::closeInputFile(fd_);
        throw;
    }
    buffer_.resize(ReadSize);
}

LineReader::~LineReader() {
    platform::closeInputFile(fd_);
}

bool LineReader::fill() {
    if (begin_ < end_)
        return true;
    end_ = platform::readInputFile(fd_, buffer_.data(), buffer_.size(), path_);
    begin_ = 0;
    lf_ = -1;
    return end_ > 0;
}

bool LineReader::next(QByteArray& line) {
    line.resize(0);
    cut_ = false;
    if (!fill())
        return false;
    ++number_;
    for (;;) {
        const char* data = buffer_.constData();
        // The next LF is looked for again only once it has been passed: a
        // file of CR line ends would otherwise be scanned to the end of the
        // buffer at every line.
        if (lf_ < begin_) {
            const void* lf = std::memchr(data + begin_, '\n', size_t(end_ - begin_));
            lf_ = lf ? static_cast<const char*>(lf) - data : end_;
        }
        const qsizetype stop = lf_;
        const void* cr = std::memchr(data + begin_, '\r', size_t(stop - begin_));
        const qsizetype i = cr ? static_cast<const char*>(cr) - data : stop;
        const qsizetype room = longest_ - line.size();
        if (i - begin_ > room)
            cut_ = true;
        line.append(data + begin_, qMin(i - begin_, room));
        if (i < end_) {
            begin_ = i + 1;
            if (data[i] == '\r' && fill() && buffer_.at(begin_) == '\n')
                ++begin_;
            return true;
        }
        begin_ = end_;
        if (!fill())
            return true; // a last line without an end is a whole line
    }
}

} // namespace library
