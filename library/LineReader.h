// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace library {

// The lines of a file read a piece at a time, as the program's input channels
// split them (CR LF, a lone CR or a lone LF; a byte-order mark is no part of
// line 1), so that a file of any size costs a bounded amount of memory. A line
// longer than the limit is cut at it and marked; the rest of it is skipped.
// Opening a path that is not a regular file fails at once, never waiting on a
// FIFO. Failures throw platform::RuntimeError.
class LineReader {
public:
    LineReader(const QByteArray& nativePath, qsizetype longestLine);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line into line, without its end; false when none is left.
    bool next(QByteArray& line);
    // Whether the last line given was longer than the limit.
    bool cut() const { return cut_; }
    // The number of the last line given, from 1.
    qsizetype number() const { return number_; }

private:
    bool fill();

    QByteArray path_;
    qsizetype longest_;
    int fd_ = -1;
    QByteArray buffer_;
    qsizetype begin_ = 0;
    qsizetype end_ = 0;
    qsizetype lf_ = -1; // the buffer's next LF at or after begin_, end_ for none
    qsizetype number_ = 0;
    bool cut_ = false;
};

} // namespace library
