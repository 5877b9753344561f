// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the test toolkit that stand on POSIX: permission bits, links,
// the file creation mask and scratch file systems.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace testsupport {

// Masking with 07777 keeps the permission bits plus setuid, setgid and sticky, and drops the file
// type: st_mode 0100644 gives 0644. A failed stat gives -1; for example, following a dangling link
// fails.
int modeOf(const QString& path, bool ofLink) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if ((ofLink ? ::lstat(native.constData(), &info) : ::stat(native.constData(), &info)) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// lstat looks at the entry itself, so a link is reported even when its target is missing. A path
// that does not exist gives false.
bool isSymlink(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// readlink returns a byte count and writes no terminating NUL, so the buffer is cut to that count.
// If the path is not a link, or does not exist, the result is a null QString.
QString linkText(const QString& path) {
    QByteArray text(4096, '\0');
    const ssize_t length =
        ::readlink(QFile::encodeName(path).constData(), text.data(), text.size());
    if (length < 0)
        return QString();
    text.truncate(length);
    return QFile::decodeName(text);
}

// Every entry stays in names, so anything added or removed changes the snapshot. Only regular
// files, tested without following links, get their bytes and modes recorded.
FolderSnapshot FolderSnapshot::of(const QString& folder) {
    FolderSnapshot snapshot;
    snapshot.names = listing(folder);
    for (const QString& name : snapshot.names) {
        const QString path = QDir(folder).filePath(name);
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
            snapshot.contents.insert(name, readBytes(path));
            snapshot.modes.insert(name, int(info.st_mode & 07777));
        }
    }
    return snapshot;
}

// umask installs the new mask and returns the old one. It is captured in the initializer so that
// the destructor can restore it.
ScopedUmask::ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}

ScopedUmask::~ScopedUmask() {
    ::umask(previous_);
}

// The mount point is created first. ok_ needs the command to finish within waitForFinished's
// default timeout, exit normally and return code 0. On failure, a command that never started is
// reported separately from the command's own error output.
ScratchMount::ScratchMount(const QString& where, const QString& options) : where_(where) {
    QDir().mkpath(where);
    QProcess mount;
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                 QStringLiteral("tmpfs"), where});
    ok_ = mount.waitForFinished() && mount.exitStatus() == QProcess::NormalExit &&
          mount.exitCode() == 0;
    if (!ok_)
        error_ = mount.error() == QProcess::FailedToStart
                     ? QStringLiteral("the mount command cannot be run")
                     : QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
}

// The result is true only for exit code 0. QProcess::execute returns negative values when the
// command cannot start or crashes.
bool ScratchMount::remount(const QString& options) {
    return QProcess::execute(
               QStringLiteral("mount"),
               {QStringLiteral("-o"), QStringLiteral("remount,") + options, where_}) == 0;
}

// Only a successful mount is undone, so a failed one leaves nothing to unmount.
ScratchMount::~ScratchMount() {
    if (ok_)
        QProcess::execute(QStringLiteral("umount"), {where_});
}

std::unique_ptr<ScratchMount> mountScratch(const QString& where, const QString& options,
                                           QString* why) {
    // Non-root callers are turned away before any mount is tried. Both failure paths write to
    // *why, so why must not be null.
    if (::geteuid() != 0) {
        *why = QStringLiteral("mounting a scratch file system needs root");
        return nullptr;
    }
    auto mount = std::make_unique<ScratchMount>(where, options);
    struct statfs info {};
    // The statfs check catches a command that reports success while the folder still sits on the
    // file system underneath.
    if (!mount->ok() || ::statfs(QFile::encodeName(where).constData(), &info) != 0 ||
        info.f_type != TMPFS_MAGIC) {
        *why = QStringLiteral("cannot mount a tmpfs on %1: %2")
                   .arg(where, mount->ok() ? QStringLiteral("not a tmpfs") : mount->error());
        return nullptr;
    }
    return mount;
}

namespace {

bool isMounted(const QString& where) {
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    // In /proc/self/mounts the mount point is a field between spaces. Padding the path with spaces
    // matches it whole, so "/mnt/a" does not match "/mnt/ab". The path is made absolute because
    // that file lists absolute paths.
    const QByteArray needle = ' ' + QFile::encodeName(QDir(where).absolutePath()) + ' ';
    return mounts.readAll().contains(needle);
}

} // namespace

bool unmountLeftover(const QString& where) {
    if (!isMounted(where))
        return false;
    // -l detaches the mount lazily, so it goes even when something still has files open in it.
    QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), where});
    return true;
}

} // namespace testsupport
