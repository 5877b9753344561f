// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace platform {

// The system's side of an input channel: a file opened for reading only, in
// binary, that cannot hang the program when a device or a pipe stands in its
// place. Each system has its own implementation file. Failures throw
// RuntimeError with the number the system's error stands for.

// The open file; something other than a regular file is error 75.
int openInputFile(const QByteArray& nativePath);
// Up to size bytes from where the file stands; 0 at its end.
qsizetype readInputFile(int file, char* buffer, qsizetype size, const QByteArray& nativePath);
// When the file starts with prefix, the next read starts after it; otherwise
// at the start. Looked for apart from the reads, which may be shorter.
void skipInputFilePrefix(int file, QByteArrayView prefix, const QByteArray& nativePath);
void closeInputFile(int file) noexcept;

} // namespace platform
