// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "quotes/PickCycle.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quotes {

// The pick cycle kept from run to run: one file per data folder in the state
// folder, named after the folder's identity, rewritten whole after every
// random pick. Losing it is never an error: a file that is missing, short,
// foreign or damaged gives a fresh cycle, and a write that fails is dropped.
//
// The file, little-endian: "FRLCYCLE", version 2 (32 bits), flags (32 bits,
// bit 0: a text was shown last), the first 16 bytes of the SHA-256 of the
// folder's identity, the hash of the text shown last (64 bits), the count of
// shown texts (32 bits), their hashes (64 bits each, ascending), and a 64-bit
// PickCycle::hashOf of everything before it. About 256 KiB for a full library.
class CycleStore {
public:
    explicit CycleStore(const QString& dataFolder);

    // The state file; empty when the system names no state folder or the
    // data folder has no real path.
    QString path() const { return path_; }

    // True when the file held this folder's cycle, which the cycle then goes on with.
    bool restore(PickCycle& cycle) const;
    // False when the file could not be written; nothing is reported.
    bool save(const PickCycle& cycle) const noexcept;

    static QByteArray encode(const PickCycle::Memory& memory, QByteArrayView folderKey);
    // Nothing unless the bytes are a whole file of this version for this folder.
    static std::optional<PickCycle::Memory> decode(QByteArrayView bytes, QByteArrayView folderKey);
    // The 16 bytes that name a folder, in the file and in its name.
    static QByteArray keyOf(const QString& folderIdentity);

private:
    QString path_;
    QByteArray key_;
};

} // namespace quotes
