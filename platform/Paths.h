// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The path the file services hand to the operating system: the program forms
// paths as "folder\name", and here the backslash is a folder separator.
QByteArray nativePath(const QString& path);

// The folder part of a native path ("." when there is none).
QByteArray folderOf(const QByteArray& nativePath);

} // namespace platform
