// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace library {

// A copy of the library, byte for byte and with its permission bits, made in
// a temporary file beside the backup and put in the backup's place only by
// place(): until then the backup there stays as it was, and a copy never
// placed is removed. Failures throw FileFailure, reading (the library) told
// apart from writing (the copy).
class BackupCopy {
public:
    BackupCopy(const QByteArray& library, const QByteArray& backup);
    ~BackupCopy();
    BackupCopy(const BackupCopy&) = delete;
    BackupCopy& operator=(const BackupCopy&) = delete;

    void place();

private:
    [[noreturn]] void fail(bool reading, const QByteArray& path, int systemError);
    void discard() noexcept;

    QByteArray backup_;
    QByteArray temporary_;
    int from_ = -1;
    int to_ = -1;
};

} // namespace library
