// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

namespace library {

// The folders of a path that were missing, made; taken away again unless
// kept, so that a run that writes nothing leaves no new folder either.
// Failures throw FileFailure.
class MadeFolders {
public:
    explicit MadeFolders(const QByteArray& path);
    ~MadeFolders();
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;

    void keep() { made_.clear(); }

private:
    void removeMade() noexcept;

    QList<QByteArray> made_;
};

} // namespace library
