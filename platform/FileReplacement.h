// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace platform {

// Replaces a file without ever leaving it empty or half written: the new
// content goes to a temporary file beside the target, is flushed to the disk
// and then renamed over it. A symbolic link keeps pointing at the replaced
// file, and the file keeps its permission bits. Anything that fails removes
// the temporary file and throws RuntimeError; the target is then untouched.
class FileReplacement {
public:
    explicit FileReplacement(const QByteArray& nativeTarget);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void write(const QByteArray& bytes);
    void commit();

private:
    void discard() noexcept;
    [[noreturn]] void fail(int systemError, const QByteArray& path);

    QByteArray target_;
    QByteArray temporary_;
    int fd_ = -1;
};

} // namespace platform
