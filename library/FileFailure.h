// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace library {

// A file operation that failed: on which path, the run-time error number the
// system's error stands for, and whether reading or writing failed, which the
// user is told apart.
struct FileFailure {
    enum class Doing { Reading, Writing };
    Doing doing;
    QByteArray path;
    int number;
};

} // namespace library
