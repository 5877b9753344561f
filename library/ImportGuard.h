// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

namespace library {

// The name of the user a data folder belongs to, when this runs as the
// superuser and the folder (or, while it is not there yet, the nearest folder
// above it) is another user's: what root would write there would be root's.
std::optional<QByteArray> otherUsersFolder(const QByteArray& folder);

// Where a symbolic link at path finally leads, when that lies outside folder
// (a dangling link: where its file would be made); nothing for a path that is
// no link or whose link stays inside.
std::optional<QByteArray> linkOutOf(const QByteArray& path, const QByteArray& folder);

// One import at a time in a data folder: a lock on the folder itself, held
// while the object lives and dropped with the process in any case. When
// another import holds it, onWait is called once and the lock waited for.
// Failures throw FileFailure.
class ImportLock {
public:
    ImportLock(const QByteArray& folder, const std::function<void()>& onWait);
    ~ImportLock();
    ImportLock(const ImportLock&) = delete;
    ImportLock& operator=(const ImportLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace library
