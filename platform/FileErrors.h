#pragma once

#include <QByteArray>

namespace platform {

// The run-time error number for a failed system call on the file at nativePath.
int errorNumberFor(int systemError, const QByteArray& nativePath);

// The path the file services hand to the operating system: the program forms
// paths as "folder\name", and here the backslash is a folder separator.
QByteArray nativePath(const QString& path);

// The folder part of a native path ("." when there is none).
QByteArray folderOf(const QByteArray& nativePath);

} // namespace platform
