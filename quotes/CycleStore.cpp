// SPDX-License-Identifier: GPL-3.0-or-later
#include "quotes/CycleStore.h"

#include "platform/FileReplacement.h"
#include "platform/Paths.h"
#include "platform/RuntimeError.h"
#include "platform/StateFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <exception>

namespace quotes {

namespace {

constexpr QByteArrayView Magic = "FRLCYCLE";
// 2: the text hash changed; a file of version 1 gives a fresh cycle.
constexpr quint32 Version = 2;
constexpr quint32 HasLast = 1;
constexpr qsizetype KeySize = 16;
// Magic 8, version 4, flags 4, key 16, last hash 8, count 4: 44 bytes, which puts the flags at 12,
// the key at 16, the last hash at 32 and the count at 40.
constexpr qsizetype HeaderSize = 8 + 4 + 4 + KeySize + 8 + 4;
constexpr qsizetype ChecksumSize = 8;
// The largest file decode accepts: 44 + 8 × 32,767 + 8 = 262,188 bytes.
constexpr qsizetype MaxFileSize = HeaderSize + 8 * PickCycle::MaxRemembered + ChecksumSize;

// Appends the value's bytes in little-endian order, whatever the host's order.
template <typename T> void append(QByteArray& bytes, T value) {
    const T little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
}

template <typename T> T take(QByteArrayView bytes, qsizetype at) {
    return qFromLittleEndian<T>(bytes.data() + at);
}

} // namespace

// The folder's identity is hashed as UTF-8; only the first 16 of SHA-256's 32 bytes are kept.
QByteArray CycleStore::keyOf(const QString& folderIdentity) {
    return QCryptographicHash::hash(folderIdentity.toUtf8(), QCryptographicHash::Sha256)
        .left(KeySize);
}

// Without a state folder or an identity, path_ and key_ both stay empty, and restore and save then
// return false at once.
CycleStore::CycleStore(const QString& dataFolder) {
    const QString folder = platform::stateFolder();
    const QString identity = platform::folderIdentity(dataFolder);
    if (folder.isEmpty() || identity.isEmpty())
        return;
    key_ = keyOf(identity);
    // The name is "cycle-" and the key as 32 hex digits.
    path_ =
        folder + QLatin1Char('/') + QStringLiteral("cycle-") + QString::fromLatin1(key_.toHex());
}

QByteArray CycleStore::encode(const PickCycle::Memory& memory, QByteArrayView folderKey) {
    QByteArray bytes;
    bytes.reserve(HeaderSize + 8 * qsizetype(memory.shown.size()) + ChecksumSize);
    bytes.append(Magic);
    append<quint32>(bytes, Version);
    append<quint32>(bytes, memory.last ? HasLast : 0);
    // A key shorter than 16 bytes is padded with zeros and a longer one is cut, so the header
    // always keeps its size.
    const QByteArrayView key = folderKey.first(std::min(KeySize, folderKey.size()));
    bytes.append(key);
    bytes.append(KeySize - key.size(), '\0');
    append<quint64>(bytes, memory.last.value_or(0));
    append<quint32>(bytes, quint32(memory.shown.size()));
    // In one block: a full library's 32,767 hashes are written after every pick.
    qsizetype at = bytes.size();
    bytes.resize(at + 8 * qsizetype(memory.shown.size()));
    for (const std::uint64_t hash : memory.shown) {
        qToLittleEndian<quint64>(hash, bytes.data() + at);
        at += 8;
    }
    // The checksum covers every byte before it, header included.
    append<quint64>(bytes, PickCycle::hashOf(bytes));
    return bytes;
}

std::optional<PickCycle::Memory> CycleStore::decode(QByteArrayView bytes,
                                                    QByteArrayView folderKey) {
    // The size bounds are checked first, so every later read at a fixed offset stays inside the
    // bytes.
    if (bytes.size() < HeaderSize + ChecksumSize || bytes.size() > MaxFileSize ||
        bytes.first(Magic.size()) != Magic || take<quint32>(bytes, 8) != Version)
        return std::nullopt;
    const quint32 flags = take<quint32>(bytes, 12);
    const quint32 count = take<quint32>(bytes, 40);
    // The size must match the count exactly: 20 hashes make 44 + 160 + 8 = 212 bytes.
    if ((flags & ~HasLast) != 0 || count > quint32(PickCycle::MaxRemembered) ||
        bytes.size() != HeaderSize + 8 * qsizetype(count) + ChecksumSize)
        return std::nullopt;
    const qsizetype end = bytes.size() - ChecksumSize;
    if (take<quint64>(bytes, end) != PickCycle::hashOf(bytes.first(end)))
        return std::nullopt;
    // A copy of another folder's file is foreign, however whole.
    if (bytes.sliced(16, KeySize) != folderKey)
        return std::nullopt;
    PickCycle::Memory memory;
    if (flags & HasLast)
        memory.last = take<quint64>(bytes, 32);
    memory.shown.reserve(count);
    for (qsizetype at = HeaderSize; at < end; at += 8)
        memory.shown.push_back(take<quint64>(bytes, at));
    // The hashes must be ascending without repeats, as encode writes them; any other order is
    // rejected, not sorted.
    if (!std::is_sorted(memory.shown.begin(), memory.shown.end()) ||
        std::adjacent_find(memory.shown.begin(), memory.shown.end()) != memory.shown.end())
        return std::nullopt;
    return memory;
}

bool CycleStore::restore(PickCycle& cycle) const {
    if (path_.isEmpty())
        return false;
    // Something other than a file in its place (a FIFO would block the open) is no cycle.
    if (!QFileInfo(path_).isFile())
        return false;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // As many bytes as the file holds and one more, never more than one past
    // the largest file: read(n) allocates n bytes before it reads.
    const qint64 size = std::min<qint64>(file.size(), MaxFileSize);
    // A file that has grown past the largest size yields MaxFileSize + 1 bytes, which decode
    // rejects as too large.
    const std::optional<PickCycle::Memory> memory = decode(file.read(size + 1), key_);
    if (!memory)
        return false;
    cycle.restore(*memory);
    return true;
}

bool CycleStore::save(const PickCycle& cycle) const noexcept {
    if (path_.isEmpty())
        return false;
    try {
        const QString folder = QFileInfo(path_).path();
        if (!QFileInfo::exists(folder)) {
            // Only the deepest folder, the one just made, is limited to its owner.
            if (!QDir().mkpath(folder))
                return false;
            // What the program remembers is the user's alone.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Any RuntimeError or std::exception thrown by the write or the commit becomes false.
        platform::FileReplacement replacement(platform::nativePath(path_));
        replacement.write(encode(cycle.memory(), key_));
        replacement.commit();
        return true;
    } catch (const platform::RuntimeError&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace quotes
