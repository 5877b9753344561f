// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace platform {

class FileReplacement;

// A sequential text file on a numbered channel (#1, #2), as the program's
// routines use them. Lines end with CR LF, a lone CR or a lone LF when read;
// written lines always end with CR LF. Failures throw RuntimeError with the
// number the real OS error stands for. The channel is closed when the object
// goes away, so an error that unwinds a routine leaves no channel in use.
class TextChannel {
public:
    enum class Mode { Input, Output };

    TextChannel(int number, const QString& path, Mode mode);
    ~TextChannel();
    TextChannel(const TextChannel&) = delete;
    TextChannel& operator=(const TextChannel&) = delete;

    // The next line without its end; error 62 when none is left.
    QString readLine();
    // The same line as the file's bytes, for callers that decode only the
    // lines they keep. Valid until the next read.
    const QByteArray& readLineBytes();
    // The text of a line read as bytes.
    static QString lineText(QByteArrayView lineBytes);
    // True once the last line has been read (at once for an empty file).
    bool atEnd();

    // The text followed by CR LF.
    void writeLine(QStringView text);

    // For output, the file takes its new content only here: until then the
    // previous file stays whole, and a channel dropped without close() leaves it so.
    void close();

    // How many bytes an input channel opened from now on asks the system for
    // at a time (64 KiB unless changed). The fuzzers make it small so that
    // line ends fall on every read boundary.
    static void setReadSize(qsizetype bytes);

private:
    bool fill();
    void skipByteOrderMark();
    void release() noexcept;

    int number_;
    QByteArray path_;
    int fd_ = -1;
    QByteArray buffer_;
    QByteArray line_;
    qsizetype begin_ = 0;
    qsizetype end_ = 0;
    qsizetype lf_ = -1; // the buffer's next LF at or after begin_, end_ for none
    bool written_ = false;
    std::unique_ptr<FileReplacement> replacement_;
};

} // namespace platform
