#pragma once

#include "TestSupport.h"

#include "platform/RuntimeError.h"
#include "platform/TextChannel.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace filehelpers {

using platform::RuntimeError;
using platform::TextChannel;

// The number of the run-time error the body raised, 0 when it raised none.
inline int errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const RuntimeError& error) {
        return error.number();
    }
    return 0;
}

// Every line of a file read through channel #1, as the program reads it.
inline QStringList readAllLines(const QString& path) {
    TextChannel channel(1, path, TextChannel::Mode::Input);
    QStringList lines;
    while (!channel.atEnd())
        lines << channel.readLine();
    channel.close();
    return lines;
}

// Writes lines through channel #1 and closes it, as a routine writing a file does.
inline void writeAllLines(const QString& path, const QStringList& lines) {
    TextChannel channel(1, path, TextChannel::Mode::Output);
    for (const QString& line : lines)
        channel.writeLine(line);
    channel.close();
}

inline QByteArray bytesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return file.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
}

// Permission bits as the file system reports them (of the link itself when asked).
inline int modeOf(const QString& path, bool ofLink = false) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if ((ofLink ? ::lstat(native.constData(), &info) : ::stat(native.constData(), &info)) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

inline bool isSymlink(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// What a symbolic link says, exactly as it was written.
inline QString linkText(const QString& path) {
    QByteArray text(4096, '\0');
    const ssize_t length =
        ::readlink(QFile::encodeName(path).constData(), text.data(), text.size());
    if (length < 0)
        return QString();
    text.truncate(length);
    return QFile::decodeName(text);
}

// Every name in a folder, hidden ones included: a forgotten temporary file shows here.
inline QStringList listing(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The regular files of a folder with their bytes and modes, to show that a
// failure touched nothing. Anything else (FIFOs, folders) is listed by name only.
struct FolderSnapshot {
    QStringList names;
    QMap<QString, QByteArray> contents;
    QMap<QString, int> modes;

    static FolderSnapshot of(const QString& folder) {
        FolderSnapshot snapshot;
        snapshot.names = listing(folder);
        for (const QString& name : snapshot.names) {
            const QString path = folder + QLatin1Char('/') + name;
            struct stat info {};
            if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
                snapshot.contents.insert(name, bytesOf(path));
                snapshot.modes.insert(name, int(info.st_mode & 07777));
            }
        }
        return snapshot;
    }
    bool operator==(const FolderSnapshot&) const = default;
};

// Sets the process's file creation mask for one test and puts it back.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

inline bool isMounted(const QString& where) {
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    const QByteArray needle = ' ' + QFile::encodeName(QDir(where).absolutePath()) + ' ';
    return mounts.readAll().contains(needle);
}

// A tmpfs for one test, or the reason this machine cannot give one. The mount
// is checked to be a real tmpfs, so a silently failed mount cannot pass for one.
inline std::unique_ptr<testsupport::ScratchMount>
mountScratch(const QString& where, const QString& options, QString* why) {
    if (!testsupport::canMount(why))
        return nullptr;
    auto mount = std::make_unique<testsupport::ScratchMount>(where, options);
    struct statfs info {};
    if (!mount->ok() || ::statfs(QFile::encodeName(where).constData(), &info) != 0 ||
        info.f_type != TMPFS_MAGIC) {
        *why = QStringLiteral("cannot mount a tmpfs on %1: %2")
                   .arg(where, mount->ok() ? QStringLiteral("not a tmpfs") : mount->error());
        return nullptr;
    }
    return mount;
}

// Unmounts what a failed test may have left behind; true when something was left.
inline bool unmountLeftover(const QString& where) {
    if (!isMounted(where))
        return false;
    QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), where});
    return true;
}

} // namespace filehelpers
