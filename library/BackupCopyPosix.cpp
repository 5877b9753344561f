// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/BackupCopy.h"

#include "library/FileFailure.h"
#include "platform/FileErrors.h"
#include "platform/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace library {

BackupCopy::BackupCopy(const QByteArray& library, const QByteArray& backup) : backup_(backup) {
    // Non-blocking, so that a FIFO put in the library's place cannot hang the run.
    from_ = ::open(library.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (from_ < 0)
        fail(true, library, errno);
    // Asking the open descriptor, not the path, means the checks below concern the very file that
    // will be read; anything but a regular file fails as reading, with EISDIR standing for it.
    struct stat info {};
    if (::fstat(from_, &info) != 0)
        fail(true, library, errno);
    if (!S_ISREG(info.st_mode))
        fail(true, library, EISDIR);

    const QByteArray folder = platform::folderOf(backup);
    const qsizetype slash = backup.lastIndexOf('/');
    // A hidden name in the backup's own folder, for example "/d/biblio.vlr.bak" gives
    // "/d/.biblio.vlr.bak.XXXXXX", so the later rename stays within one folder.
    QByteArray pattern = folder + "/." + backup.mid(slash + 1) + ".XXXXXX";
    to_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (to_ < 0)
        fail(false, backup, errno);
    // Recorded only once the file exists, so discard never unlinks a name this object did not
    // create.
    temporary_ = pattern;
    // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file-type bits
    // of st_mode.
    if (::fchmod(to_, info.st_mode & 07777) != 0)
        fail(false, backup, errno);

    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(from_, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(true, library, errno);
        }
        if (got == 0)
            break;
        // A write may take fewer bytes than asked, so it repeats from where it stopped until all
        // got bytes are out.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to_, buffer + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                fail(false, backup, errno);
            }
            done += put;
        }
    }
    // Flushed before place() can rename it, so the backup's name never points at contents still
    // unwritten.
    if (::fsync(to_) != 0)
        fail(false, backup, errno);
}

BackupCopy::~BackupCopy() {
    discard();
}

void BackupCopy::place() {
    const int fd = to_;
    // Cleared before close, so a failing close is not closed again by discard; temporary_ stays
    // set, so the fail below still unlinks it.
    to_ = -1;
    if (::close(fd) != 0)
        fail(false, backup_, errno);
    if (::rename(temporary_.constData(), backup_.constData()) != 0)
        fail(false, backup_, errno);
    // Emptied so the destructor does not unlink the backup just placed; from_ is still closed
    // there.
    temporary_.clear();
}

void BackupCopy::fail(bool reading, const QByteArray& path, int systemError) {
    const FileFailure failure{reading ? FileFailure::Doing::Reading : FileFailure::Doing::Writing,
                              path, platform::errorNumberFor(systemError, path)};
    // Both descriptors closed and the temporary file removed before the throw, so the backup in
    // place is left as it was.
    discard();
    throw failure;
}

void BackupCopy::discard() noexcept {
    if (from_ >= 0)
        ::close(from_);
    from_ = -1;
    if (to_ >= 0)
        ::close(to_);
    to_ = -1;
    if (!temporary_.isEmpty())
        ::unlink(temporary_.constData());
    temporary_.clear();
}

} // namespace library
