// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "platform/RuntimeError.h"
#include "platform/TextChannel.h"

#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::RuntimeError;
using platform::TextChannel;
using namespace testsupport;

// Builds a fixture in the data folder and returns the path the program would use.
using Fixture = std::function<QString(const DataFolder&)>;
// Registering Fixture as a metatype lets QTest::addColumn and QFETCH carry the lambdas through the
// data table. Mode needs the same to be a column type.
Q_DECLARE_METATYPE(Fixture)
Q_DECLARE_METATYPE(TextChannel::Mode)

namespace {

constexpr auto Input = TextChannel::Mode::Input;
constexpr auto Output = TextChannel::Mode::Output;

// CRLF lines with one byte outside ASCII. readOnlyFileSystem expects them read back as "firma
// anterior" and "segunda línea", so the bytes must stay as they are.
const QByteArray OldContent = QByteArrayLiteral("firma anterior\r\nsegunda l\xEDnea\r\n");

void makeFifo(const DataFolder& folder, const QString& name) {
    // qFatal stops the whole run instead of failing one row, because a row without its fixture
    // would check nothing.
    if (::mkfifo(QFile::encodeName(folder.file(name)).constData(), 0644) != 0)
        qFatal("mkfifo failed");
}

void makeLink(const DataFolder& folder, const QString& name, const QString& to) {
    // QFile::link stores the target text as given, so a relative target resolves from the link's
    // own folder, not from the working directory.
    if (!QFile::link(to, folder.file(name)))
        qFatal("symlink failed");
}

// Opens the channel and, for output, writes a line and closes it: the number
// of the first failure, 0 when all of it worked.
int openAndUse(const QString& path, TextChannel::Mode mode) {
    // close() runs inside the lambda, so a failure at commit is counted as well as one at opening.
    // The channel is also destroyed before errorOf returns its number.
    return errorOf([&] {
        TextChannel channel(1, path, mode);
        if (mode == Output) {
            channel.writeLine(u"nueva");
            channel.close();
        } else {
            // Input reads every line before closing, so a failure after the open is still caught.
            while (!channel.atEnd())
                channel.readLine();
            channel.close();
        }
    });
}

// Runs the body in a child process that has become the unprivileged user
// nobody; its exit status is the body's result. Negative: no such child.
int runAsNobody(const std::function<int()>& body) {
    // Only the forked copy changes user, so the test process keeps root for later rows.
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // setgroups clears the extra groups that setgid leaves alone, and setuid must come last
        // because once it succeeds the process may no longer change its group. Any failure exits
        // with 250, which unprivilegedUser turns into a skip.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(250);
        // 251 remains the status when the body throws. _exit never unwinds the stack and runs no
        // exit handlers inherited from the parent. Only the low 8 bits of the result reach the
        // parent, so a body's result must stay within 0 to 255.
        int result = 251;
        try {
            result = body();
        } catch (...) {
        }
        ::_exit(result);
    }
    int status = 0;
    // A failed wait or a child ended by a signal gives -2, which unprivilegedUser reports as a
    // child that did not run to its end.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -2;
    return WEXITSTATUS(status);
}

// Lowers the limit of open files and uses up every descriptor under it, for
// the life of the object; the limit and the descriptors are given back after.
class FilesExhausted {
public:
    // Only the soft limit drops to 64, so the loop ends after few opens. The hard limit stays,
    // which lets the destructor raise the soft limit back without privilege.
    FilesExhausted() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit low = saved_;
        low.rlim_cur = 64;
        ::setrlimit(RLIMIT_NOFILE, &low);
        // Each open takes the lowest free descriptor until the limit is hit; if descriptors 0 to 9
        // are in use, 54 more are held. Only EMFILE counts as exhausted, so a loop stopped by
        // another error is reported by the test rather than passing.
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                lastErrno_ = errno;
                break;
            }
            held_.append(fd);
        }
    }
    ~FilesExhausted() {
        // Descriptors are closed before the limit is restored, on every way out of the scope,
        // including a failed QVERIFY.
        for (int fd : held_)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    // A copy would close the same descriptors twice.
    FilesExhausted(const FilesExhausted&) = delete;
    FilesExhausted& operator=(const FilesExhausted&) = delete;
    bool exhausted() const { return lastErrno_ == EMFILE; }

private:
    rlimit saved_{};
    QList<int> held_;
    int lastErrno_ = 0;
};

} // namespace

// Each failing case expects a numbered error, then checks through a FolderSnapshot that the folder
// it touched is as it was: no temporary file and no changed content.
class FileErrorsTest : public QObject {
    Q_OBJECT

    QStringList mountPoints_;

    // The mount point is recorded before mounting, so cleanup() finds it even when the test
    // returns early through QSKIP or a failed check.
    QString scratchPoint(const DataFolder& folder) {
        const QString where = folder.file(QStringLiteral("disco"));
        mountPoints_ << where;
        return where;
    }

private slots:
    // A mount that a failed test left behind is taken down and fails the test.
    void cleanup() {
        // Qt calls cleanup() after every test function. unmountLeftover returning true marks a
        // mount that was still there.
        QStringList leftovers;
        for (const QString& where : std::as_const(mountPoints_))
            if (unmountLeftover(where))
                leftovers << where;
        // The list is cleared before QFAIL, which returns at once, so the next test starts empty.
        mountPoints_.clear();
        if (!leftovers.isEmpty())
            QFAIL(qPrintable(QStringLiteral("left mounted: ") + leftovers.join(u' ')));
    }

    // Each row pairs a fixture and a mode with the expected error number. Several fixtures share
    // one number: a folder, a FIFO and a link loop in place of the file all expect 75 in either
    // mode.
    void localFailures_data() {
        QTest::addColumn<Fixture>("fixture");
        QTest::addColumn<TextChannel::Mode>("mode");
        QTest::addColumn<int>("error");

        // Fixtures return program-style paths with backslash separators through f.path, while
        // files on disk are made through f.file and f.write.
        const Fixture missingFile = [](const DataFolder& f) {
            return f.path(QStringLiteral("biblio.vlr"));
        };
        const Fixture missingFolder = [](const DataFolder& f) {
            return f.path(QStringLiteral("falta\\biblio.vlr"));
        };
        const Fixture fileAsFolder = [](const DataFolder& f) {
            f.write(QStringLiteral("archivo"), "x\r\n");
            return f.path(QStringLiteral("archivo\\biblio.vlr"));
        };
        const Fixture folderAsFile = [](const DataFolder& f) {
            QDir(f.path()).mkdir(QStringLiteral("biblio.vlr"));
            return f.path(QStringLiteral("biblio.vlr"));
        };
        const Fixture fifo = [](const DataFolder& f) {
            makeFifo(f, QStringLiteral("biblio.vlr"));
            return f.path(QStringLiteral("biblio.vlr"));
        };
        const Fixture danglingLink = [](const DataFolder& f) {
            // The link's entry exists but resolves to nothing, and input expects the same number
            // as a plain missing file.
            makeLink(f, QStringLiteral("biblio.vlr"), QStringLiteral("no-existe.vlr"));
            return f.path(QStringLiteral("biblio.vlr"));
        };
        const Fixture linkIntoMissingFolder = [](const DataFolder& f) {
            // The link exists but its target's folder does not, so output gets the missing-folder
            // number instead of creating the file.
            makeLink(f, QStringLiteral("firma.txt"), QStringLiteral("falta/firma.txt"));
            return f.path(QStringLiteral("firma.txt"));
        };
        const Fixture linkLoop = [](const DataFolder& f) {
            makeLink(f, QStringLiteral("biblio.vlr"), QStringLiteral("biblio.vlr"));
            return f.path(QStringLiteral("biblio.vlr"));
        };
        const Fixture noWriteBits = [](const DataFolder& f) {
            // With bits 0444 output is refused, and the snapshot must still show OldContent.
            f.write(QStringLiteral("firma.txt"), OldContent);
            ::chmod(QFile::encodeName(f.file(QStringLiteral("firma.txt"))).constData(), 0444);
            return f.path(QStringLiteral("firma.txt"));
        };
        const Fixture noWriteBitsBehindLink = [](const DataFolder& f) {
            // The refusal has to come from the bits of real.txt, reached through the link.
            f.write(QStringLiteral("real.txt"), OldContent);
            ::chmod(QFile::encodeName(f.file(QStringLiteral("real.txt"))).constData(), 0444);
            makeLink(f, QStringLiteral("firma.txt"), QStringLiteral("real.txt"));
            return f.path(QStringLiteral("firma.txt"));
        };
        const Fixture longName = [](const DataFolder& f) {
            // A single name of 300 characters, above the 255-byte name limit of common Linux file
            // systems.
            return f.path(QString(300, QLatin1Char('n')));
        };
        const Fixture longPath = [](const DataFolder& f) {
            // Twenty-five names of 200 characters make about 25 × 201 = 5025 bytes, past the
            // 4096-byte Linux path limit, though no single name is too long. None of these folders
            // are created.
            QString path = f.path();
            for (int i = 0; i < 25; ++i)
                path = programPath(path, QString(200, QLatin1Char('d')));
            return path;
        };

        QTest::newRow("missing file, input") << missingFile << Input << 53;
        QTest::newRow("missing folder, input") << missingFolder << Input << 76;
        QTest::newRow("missing folder, output") << missingFolder << Output << 76;
        QTest::newRow("file used as a folder, input") << fileAsFolder << Input << 76;
        QTest::newRow("file used as a folder, output") << fileAsFolder << Output << 76;
        QTest::newRow("folder in place of the file, input") << folderAsFile << Input << 75;
        QTest::newRow("folder in place of the file, output") << folderAsFile << Output << 75;
        QTest::newRow("FIFO in place of the file, input") << fifo << Input << 75;
        QTest::newRow("FIFO in place of the file, output") << fifo << Output << 75;
        QTest::newRow("dangling link, input") << danglingLink << Input << 53;
        QTest::newRow("link into a missing folder, output")
            << linkIntoMissingFolder << Output << 76;
        QTest::newRow("link loop, input") << linkLoop << Input << 75;
        QTest::newRow("link loop, output") << linkLoop << Output << 75;
        QTest::newRow("no write permission bits, output") << noWriteBits << Output << 70;
        QTest::newRow("no write permission bits behind a link, output")
            << noWriteBitsBehindLink << Output << 70;
        QTest::newRow("300-character name, input") << longName << Input << 64;
        QTest::newRow("300-character name, output") << longName << Output << 64;
        QTest::newRow("path longer than the system allows, input") << longPath << Input << 64;
        QTest::newRow("path longer than the system allows, output") << longPath << Output << 64;
    }

    void localFailures() {
        QFETCH(Fixture, fixture);
        QFETCH(TextChannel::Mode, mode);
        QFETCH(int, error);
        DataFolder folder;
        const QString path = fixture(folder);
        const FolderSnapshot before = FolderSnapshot::of(folder.path());

        // Only construction is tested: the channel goes out of scope at once, so its destructor
        // must leave nothing behind either.
        QCOMPARE(errorOf([&] { TextChannel channel(1, path, mode); }), error);

        // Refused before anything was touched: no temporary file, no changed file.
        QCOMPARE(FolderSnapshot::of(folder.path()).names, before.names);
        QVERIFY(FolderSnapshot::of(folder.path()) == before);
        // And the channel is free again.
        folder.write(QStringLiteral("libre.txt"), "libre\r\n");
        QCOMPARE(readAllLines(folder.path(QStringLiteral("libre.txt"))), QStringList{"libre"});
    }

    void readOnlyFileSystem_data() {
        QTest::addColumn<bool>("existing");
        QTest::newRow("existing file") << true;
        QTest::newRow("new file") << false;
    }

    // Files are written while the mount is writable, then it is remounted read-only. One row
    // replaces an existing file, the other creates one, and both expect 70.
    void readOnlyFileSystem() {
        QFETCH(bool, existing);
        DataFolder folder;
        const QString where = scratchPoint(folder);
        QString why;
        const auto mount = mountScratch(where, QStringLiteral("size=64k"), &why);
        if (!mount)
            QSKIP(qPrintable(why));
        // sign.vlr gets known content so the read at the end can be compared line by line.
        writeBytes(QDir(where).filePath(QStringLiteral("sign.vlr")), OldContent);
        if (existing)
            writeBytes(QDir(where).filePath(QStringLiteral("firma.txt")), OldContent);
        if (!mount->remount(QStringLiteral("ro")))
            QSKIP("cannot remount the scratch file system read-only");
        const FolderSnapshot before = FolderSnapshot::of(where);
        const QString output = programPath(where, QStringLiteral("firma.txt"));

        QCOMPARE(openAndUse(output, Output), 70);
        QVERIFY(FolderSnapshot::of(where) == before);
        // Reading is still allowed.
        QCOMPARE(readAllLines(programPath(where, QStringLiteral("sign.vlr"))),
                 (QStringList{"firma anterior", QString::fromUtf8("segunda línea")}));
    }

    void fullFileSystemMidWrite() {
        DataFolder folder;
        const QString where = scratchPoint(folder);
        QString why;
        const auto mount = mountScratch(where, QStringLiteral("size=64k"), &why);
        if (!mount)
            QSKIP(qPrintable(why));
        writeBytes(QDir(where).filePath(QStringLiteral("firma.txt")), OldContent);
        // A filler that leaves a single page free.
        struct statvfs space {};
        QCOMPARE(::statvfs(QFile::encodeName(where).constData(), &space), 0);
        // f_bavail counts blocks free to unprivileged users and f_frsize gives their size, so free
        // is in bytes. With 61440 free, the filler takes 57344 and leaves 4096.
        const qint64 free = qint64(space.f_bavail) * qint64(space.f_frsize);
        QVERIFY(free > 4096);
        writeBytes(QDir(where).filePath(QStringLiteral("relleno")), QByteArray(free - 4096, 'r'));
        const FolderSnapshot before = FolderSnapshot::of(where);

        int error = 0;
        int written = 0;
        {
            // The channel lives in its own block, so it is dropped before the snapshot. The drop
            // must leave no temporary or partial file.
            TextChannel channel(1, programPath(where, QStringLiteral("firma.txt")), Output);
            // 99 characters plus the two-byte line end make 101 bytes a line, so 100 lines come to
            // 10100 bytes, well past the 4096 left.
            const QString line(99, QLatin1Char('l'));
            // written is captured by reference, so after a throw it holds how many lines were
            // accepted.
            error = errorOf([&] {
                for (; written < 100; ++written) // 10 kB, more than the page left
                    channel.writeLine(line);
                channel.close();
            });
        }
        QCOMPARE(error, 61);
        QVERIFY2(written > 0, "the failure came at the first write, not in the middle");
        QVERIFY(FolderSnapshot::of(where) == before);
    }

    void noFileEntryLeft() {
        DataFolder folder;
        const QString where = scratchPoint(folder);
        QString why;
        // Room for the root folder and one file: the temporary file cannot be made.
        const auto mount = mountScratch(where, QStringLiteral("size=64k,nr_inodes=2"), &why);
        if (!mount)
            QSKIP(qPrintable(why));
        writeBytes(QDir(where).filePath(QStringLiteral("firma.txt")), OldContent);
        const FolderSnapshot before = FolderSnapshot::of(where);

        // Expects the same number as the full file system in fullFileSystemMidWrite, with the
        // original file untouched.
        QCOMPARE(openAndUse(programPath(where, QStringLiteral("firma.txt")), Output), 61);
        QVERIFY(FolderSnapshot::of(where) == before);
    }

    void unprivilegedUser_data() {
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<TextChannel::Mode>("mode");
        QTest::addColumn<int>("error");

        // The first three rows refuse nobody through the file's own bits; the last two are
        // controls.
        QTest::newRow("0600 file, input") << 0600 << 0755 << Input << 70;
        QTest::newRow("0600 file, output") << 0600 << 0755 << Output << 70;
        QTest::newRow("0644 file, output") << 0644 << 0755 << Output << 70;
        // A shared folder: the file is written in place.
        QTest::newRow("0666 file in a folder it may not write, output")
            << 0666 << 0755 << Output << 0;
        // Controls: where the user is allowed, the same child succeeds.
        QTest::newRow("0644 file, input allowed") << 0644 << 0755 << Input << 0;
        QTest::newRow("0666 file in a 0777 folder, output allowed") << 0666 << 0777 << Output << 0;
    }

    void unprivilegedUser() {
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QFETCH(TextChannel::Mode, mode);
        QFETCH(int, error);
        if (::geteuid() != 0)
            QSKIP("needs root to become the user nobody");
        DataFolder folder;
        // The user must be able to reach the folder for the file's own bits to matter.
        for (QDir up(QFileInfo(folder.path()).path()); !up.isRoot(); up.cdUp()) {
            if (!(QFileInfo(up.path()).permissions() & QFileDevice::ExeOther))
                QSKIP(qPrintable(up.path() + QStringLiteral(" cannot be entered by others")));
        }
        const QString file = folder.file(QStringLiteral("firma.txt"));
        writeBytes(file, OldContent);
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(fileMode)), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), mode_t(folderMode)), 0);
        // Taken as root before the child runs, so the failing rows are compared against it.
        const FolderSnapshot before = FolderSnapshot::of(folder.path());

        const QString path = folder.path(QStringLiteral("firma.txt"));
        // For input the child reads all lines and throws 240 unless exactly the two lines of
        // OldContent come back, so a read with wrong content is not taken for success.
        const int result = runAsNobody([&] {
            if (mode == Input) {
                const int number = errorOf([&] {
                    if (readAllLines(path).size() != 2)
                        throw RuntimeError(240);
                });
                return number;
            }
            return openAndUse(path, Output);
        });
        if (result == 250)
            QSKIP("the child could not become the user nobody");
        QVERIFY2(result >= 0, "the child did not run to its end");
        QCOMPARE(result, error);

        // A successful output leaves only firma.txt, with the new content and the bits it had
        // before.
        if (mode == Output && error == 0) {
            QCOMPARE(readBytes(file), QByteArray("nueva\r\n"));
            QCOMPARE(modeOf(file), fileMode);
            QCOMPARE(folder.entries(), QStringList{"firma.txt"});
        } else {
            QVERIFY(FolderSnapshot::of(folder.path()) == before);
        }
    }

    void tooManyOpenFiles_data() {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<TextChannel::Mode>("mode");

        QTest::newRow("input") << true << Input;
        QTest::newRow("output over a file") << true << Output;
        QTest::newRow("output to a new file") << false << Output;
    }

    void tooManyOpenFiles() {
        QFETCH(bool, existing);
        QFETCH(TextChannel::Mode, mode);
        DataFolder folder;
        if (existing)
            folder.write(QStringLiteral("firma.txt"), OldContent);
        const FolderSnapshot before = FolderSnapshot::of(folder.path());
        const QString path = folder.path(QStringLiteral("firma.txt"));

        int error = 0;
        {
            // Scoped so the descriptors and the limit come back before the snapshot below, which
            // has to open the folder.
            const FilesExhausted exhausted;
            QVERIFY2(exhausted.exhausted(), "could not use up the file descriptors");
            error = errorOf([&] { TextChannel channel(1, path, mode); });
        }
        // All three rows expect 67, whether opening to read, to replace or to create.
        QCOMPARE(error, 67);
        QVERIFY(FolderSnapshot::of(folder.path()) == before);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The moc include supplies the
// Q_OBJECT code for a class declared in this .cpp.
QTEST_GUILESS_MAIN(FileErrorsTest)
#include "tst_fileerrors.moc"
