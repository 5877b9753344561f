// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace platform {

// Replaces a file without ever leaving it empty or half written: the new
// content goes to a temporary file beside the target, is flushed to the disk
// and then renamed over it. The file keeps its permission bits (on Windows its
// hidden and system attributes), and on POSIX systems a symbolic link keeps
// pointing at the replaced file. Anything that fails removes the temporary
// file and throws RuntimeError; the target is then untouched.
//
// With ReplaceOrInPlace, on POSIX systems a file that has other names (hard
// links) or lies in a folder that cannot take a new file is written in place
// instead, so that every name sees the new content and a shared folder works:
// the content is held until place(), then written over the file from its
// start, flushed, and the file cut to its length.
class FileReplacement {
public:
    enum class Method { ReplaceOrInPlace, Replace };

    // modeSource, when given: the new file takes that file's permission bits
    // (attributes) rather than those of the file it replaces.
    explicit FileReplacement(const QByteArray& nativeTarget,
                             Method method = Method::ReplaceOrInPlace,
                             const QByteArray& modeSource = QByteArray());
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void write(const QByteArray& bytes);
    // Puts the new content in the target's place. Two replacements in one
    // folder place one after the other and commit once, as one change.
    void place();
    // place(), then makes the change durable (on POSIX systems the folder is
    // flushed too).
    void commit();

private:
    void openInPlace();
    void discard() noexcept;
    [[noreturn]] void fail(int systemError, const QByteArray& path);

    QByteArray target_;
    QByteArray temporary_;
    int fd_ = -1;
    bool inPlace_ = false;
    bool placed_ = false;
    QByteArray pending_; // the content of an in-place write, until place()
};

} // namespace platform
