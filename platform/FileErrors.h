// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace platform {

// The run-time error number for a failed system call on the file at nativePath.
int errorNumberFor(int systemError, const QByteArray& nativePath);

} // namespace platform
