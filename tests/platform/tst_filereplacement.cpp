// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "platform/CurrentFolder.h"
#include "platform/FileReplacement.h"
#include "platform/StateFolder.h"
#include "platform/TextChannel.h"

#include <QtTest>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::TextChannel;
using namespace testsupport;

namespace {

const QByteArray OldContent = QByteArrayLiteral("firma anterior, bastante más larga\r\n"
                                                "que la nueva, con dos líneas\r\n");
const QStringList NewLines = {QStringLiteral("nueva firma"), QString::fromUtf8("línea ñ")};
const QByteArray NewContent = QByteArrayLiteral("nueva firma\r\nl\xC3\xADnea \xC3\xB1\r\n");

// Whatever a folder holds, removed by the bytes of its names: a temporary
// folder's own clean-up goes by names decoded as text and misses those that are no UTF-8.
struct TreeRemoval {
    QByteArray top;
    ~TreeRemoval() {
        ::nftw(
            top.constData(),
            [](const char* path, const struct stat*, int, FTW* at) {
                if (at->level > 0)
                    ::remove(path);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }
};

} // namespace

// Replacing a file goes through a temporary file renamed over it, or is a write
// in place where a rename would lose something: these tests show what the
// user sees of that, the file's content, bits and links.
class FileReplacementTest : public QObject {
    Q_OBJECT

private slots:
    void replacesTheContent() {
        DataFolder folder;
        folder.write(QStringLiteral("firma.txt"), OldContent);
        writeAllLines(folder.path(QStringLiteral("firma.txt")), NewLines);
        QCOMPARE(folder.read(QStringLiteral("firma.txt")), NewContent);
        QCOMPARE(folder.entries(), QStringList{"firma.txt"});
    }

    // A reader of the file (a mail client) sees the old file whole until close().
    void oldContentUntilClose() {
        DataFolder folder;
        folder.write(QStringLiteral("firma.txt"), OldContent);
        TextChannel channel(1, folder.path(QStringLiteral("firma.txt")), TextChannel::Mode::Output);
        for (const QString& line : NewLines)
            channel.writeLine(line);
        QCOMPARE(folder.read(QStringLiteral("firma.txt")), OldContent);
        channel.close();
        QCOMPARE(folder.read(QStringLiteral("firma.txt")), NewContent);
        QCOMPARE(folder.entries(), QStringList{"firma.txt"});
    }

    void droppedWithoutClose_data() {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("linesWritten");

        QTest::newRow("existing file, nothing written") << true << 0;
        QTest::newRow("existing file, lines written") << true << 2;
        QTest::newRow("new file, nothing written") << false << 0;
        QTest::newRow("new file, lines written") << false << 2;
    }

    void droppedWithoutClose() {
        QFETCH(bool, existing);
        QFETCH(int, linesWritten);
        DataFolder folder;
        if (existing)
            folder.write(QStringLiteral("firma.txt"), OldContent);
        const FolderSnapshot before = FolderSnapshot::of(folder.path());
        {
            TextChannel channel(1, folder.path(QStringLiteral("firma.txt")),
                                TextChannel::Mode::Output);
            for (int i = 0; i < linesWritten; ++i)
                channel.writeLine(NewLines[i]);
        }
        QCOMPARE(FolderSnapshot::of(folder.path()).names, before.names);
        QVERIFY(FolderSnapshot::of(folder.path()) == before);
    }

    void keepsPermissionBits_data() {
        QTest::addColumn<int>("mode");

        QTest::newRow("0640") << 0640;
        QTest::newRow("0600") << 0600;
        QTest::newRow("0644") << 0644;
        QTest::newRow("0664") << 0664;
        QTest::newRow("0755") << 0755;
    }

    void keepsPermissionBits() {
        QFETCH(int, mode);
        // A mask that a freshly created file would show: the kept bits cannot come from it.
        const ScopedUmask mask(077);
        DataFolder folder;
        folder.write(QStringLiteral("firma.txt"), OldContent);
        QCOMPARE(::chmod(QFile::encodeName(folder.file(QStringLiteral("firma.txt"))).constData(),
                         mode_t(mode)),
                 0);
        writeAllLines(folder.path(QStringLiteral("firma.txt")), NewLines);
        QCOMPARE(modeOf(folder.file(QStringLiteral("firma.txt"))), mode);
        QCOMPARE(readBytes(folder.file(QStringLiteral("firma.txt"))), NewContent);
    }

    void newFileMode_data() {
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("mode");

        QTest::newRow("umask 022") << 022 << 0644;
        QTest::newRow("umask 027") << 027 << 0640;
        QTest::newRow("umask 077") << 077 << 0600;
        QTest::newRow("umask 002") << 002 << 0664;
        QTest::newRow("umask 000") << 000 << 0666;
    }

    void newFileMode() {
        QFETCH(int, umask);
        QFETCH(int, mode);
        const ScopedUmask mask(mode_t(umask & 0777));
        DataFolder folder;
        writeAllLines(folder.path(QStringLiteral("firma.txt")), NewLines);
        QCOMPARE(modeOf(folder.file(QStringLiteral("firma.txt"))), mode);
        QCOMPARE(folder.entries(), QStringList{"firma.txt"});
    }

    void symbolicLinks_data() {
        // Links to create, in order, as "name -> target"; "@" is the data folder.
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("realFile");

        QTest::newRow("relative link")
            << QStringList{"firma.txt -> destino/real.txt"} << QStringLiteral("destino/real.txt");
        QTest::newRow("absolute link")
            << QStringList{"firma.txt -> @/destino/real.txt"} << QStringLiteral("destino/real.txt");
        QTest::newRow("chain of links")
            << QStringList{"firma.txt -> enlace", "enlace -> destino/real.txt"}
            << QStringLiteral("destino/real.txt");
        // A relative link is read from its own folder, not from the data folder.
        QTest::newRow("relative link in another folder")
            << QStringList{"firma.txt -> destino/enlace", "destino/enlace -> real.txt"}
            << QStringLiteral("destino/real.txt");
    }

    void symbolicLinks() {
        QFETCH(QStringList, links);
        QFETCH(QString, realFile);
        DataFolder folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("destino")));
        folder.write(realFile, OldContent);
        QCOMPARE(::chmod(QFile::encodeName(folder.file(realFile)).constData(), 0640), 0);
        for (QString link : links) {
            link.replace(QLatin1Char('@'), folder.path());
            const QStringList parts = link.split(QStringLiteral(" -> "));
            QVERIFY(QFile::link(parts[1], folder.file(parts[0])));
        }
        const QStringList rootBefore = folder.entries();
        const QStringList destinationBefore = listing(folder.file(QStringLiteral("destino")));

        writeAllLines(folder.path(QStringLiteral("firma.txt")), NewLines);

        QCOMPARE(readBytes(folder.file(realFile)), NewContent);
        QCOMPARE(modeOf(folder.file(realFile)), 0640);
        QVERIFY(!isSymlink(folder.file(realFile)));
        for (QString link : links) {
            link.replace(QLatin1Char('@'), folder.path());
            const QStringList parts = link.split(QStringLiteral(" -> "));
            QVERIFY2(isSymlink(folder.file(parts[0])), qPrintable(parts[0]));
            QCOMPARE(linkText(folder.file(parts[0])), parts[1]);
        }
        QCOMPARE(folder.entries(), rootBefore);
        QCOMPARE(listing(folder.file(QStringLiteral("destino"))), destinationBefore);
    }

    void danglingLinkCreatesItsFile() {
        const ScopedUmask mask(022);
        DataFolder folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("destino")));
        QVERIFY(QFile::link(QStringLiteral("destino/nuevo.txt"),
                            folder.file(QStringLiteral("firma.txt"))));

        writeAllLines(folder.path(QStringLiteral("firma.txt")), NewLines);

        QVERIFY(isSymlink(folder.file(QStringLiteral("firma.txt"))));
        QCOMPARE(readBytes(folder.file(QStringLiteral("destino/nuevo.txt"))), NewContent);
        QCOMPARE(modeOf(folder.file(QStringLiteral("destino/nuevo.txt"))), 0644);
        QCOMPARE(listing(folder.file(QStringLiteral("destino"))), QStringList{"nuevo.txt"});
        QCOMPARE(folder.entries(), (QStringList{"destino", "firma.txt"}));
    }
    // A mail client's own signature path made a hard link to firma.txt: every
    // name shows the new text, and the file stays the one file it was.
    void hardLinks_data() {
        QTest::addColumn<QString>("otherName");

        QTest::newRow("second name beside it") << QStringLiteral("firma-correo.txt");
        QTest::newRow("second name in another folder") << QStringLiteral("cliente/firma");
    }

    void hardLinks() {
        QFETCH(QString, otherName);
        DataFolder folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("cliente")));
        folder.write(QStringLiteral("firma.txt"), OldContent);
        const QString file = folder.file(QStringLiteral("firma.txt"));
        const QString other = folder.file(otherName);
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0640), 0);
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()),
                 0);
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);
        const QStringList entries = folder.entries();

        writeAllLines(folder.path(QStringLiteral("firma.txt")), NewLines);

        // Shorter than the old text: nothing of the old one is left at the end.
        QCOMPARE(readBytes(file), NewContent);
        QCOMPARE(readBytes(other), NewContent);
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, nlink_t(2));
        QCOMPARE(modeOf(file), 0640);
        QCOMPARE(folder.entries(), entries);
    }

    // Written in place or not, the file keeps its old text until close(), and
    // a channel dropped without it changes nothing.
    void hardLinkUntilClose() {
        DataFolder folder;
        folder.write(QStringLiteral("firma.txt"), OldContent);
        const QString file = folder.file(QStringLiteral("firma.txt"));
        const QString other = folder.file(QStringLiteral("otro.txt"));
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()),
                 0);
        {
            TextChannel dropped(1, folder.path(QStringLiteral("firma.txt")),
                                TextChannel::Mode::Output);
            dropped.writeLine(NewLines[0]);
        }
        QCOMPARE(readBytes(other), OldContent);
        TextChannel channel(1, folder.path(QStringLiteral("firma.txt")), TextChannel::Mode::Output);
        for (const QString& line : NewLines)
            channel.writeLine(line);
        QCOMPARE(readBytes(other), OldContent);
        channel.close();
        QCOMPARE(readBytes(other), NewContent);
        QCOMPARE(folder.entries(), (QStringList{"firma.txt", "otro.txt"}));
    }

    // A copy that takes another file's permission bits, placed before a second
    // replacement in the same folder commits: a backup beside the file it copies.
    void modeOfAnotherFile_data() {
        QTest::addColumn<bool>("copyExists");
        QTest::addColumn<int>("sourceMode");

        QTest::newRow("new copy, 0640") << false << 0640;
        QTest::newRow("new copy, 0600") << false << 0600;
        QTest::newRow("over an older copy, 0604") << true << 0604;
    }

    void modeOfAnotherFile() {
        QFETCH(bool, copyExists);
        QFETCH(int, sourceMode);
        const ScopedUmask mask(022);
        DataFolder folder;
        folder.write(QStringLiteral("biblio.vlr"), OldContent);
        QCOMPARE(::chmod(QFile::encodeName(folder.file(QStringLiteral("biblio.vlr"))).constData(),
                         mode_t(sourceMode)),
                 0);
        if (copyExists)
            folder.write(QStringLiteral("biblio.vlr.bak"), QByteArrayLiteral("copia vieja\r\n"));
        const QByteArray library = QFile::encodeName(folder.file(QStringLiteral("biblio.vlr")));
        const QByteArray backup = library + ".bak";

        platform::FileReplacement replacement(library);
        replacement.write(NewContent);
        platform::FileReplacement copy(backup, platform::FileReplacement::Method::Replace, library);
        copy.write(OldContent);
        copy.place();
        QCOMPARE(readBytes(folder.file(QStringLiteral("biblio.vlr.bak"))), OldContent);
        QCOMPARE(readBytes(folder.file(QStringLiteral("biblio.vlr"))), OldContent);
        replacement.commit();
        copy.commit(); // already placed: nothing more to do

        QCOMPARE(readBytes(folder.file(QStringLiteral("biblio.vlr"))), NewContent);
        QCOMPARE(modeOf(folder.file(QStringLiteral("biblio.vlr.bak"))), sourceMode);
        QCOMPARE(modeOf(folder.file(QStringLiteral("biblio.vlr"))), sourceMode);
        QCOMPARE(folder.entries(), (QStringList{"biblio.vlr", "biblio.vlr.bak"}));
    }
    // The data folder is the working directory whatever its name holds; the
    // program's "folder\\name" paths name files in it and in no other folder,
    // a decoy named as the backslash would be read as a separator included.
    void dataFolderNames_data() {
        QTest::addColumn<QByteArray>("name");  // the data folder's, inside the scratch folder
        QTest::addColumn<QByteArray>("decoy"); // a folder the name could be mistaken for

        QTest::newRow("backslash") << QByteArray("datos\\firmas") << QByteArray("datos/firmas");
        QTest::newRow("ending in a backslash") << QByteArray("datos\\") << QByteArray("datos");
        QTest::newRow("not UTF-8") << QByteArray("caf\xE9") << QByteArray("caf\xEF\xBF\xBD");
        QTest::newRow("not UTF-8, a backslash")
            << QByteArray("mis\\caf\xE9") << QByteArray("mis/caf\xEF\xBF\xBD");
        QTest::newRow("quotes") << QByteArray("\"ana\" y 'luis'") << QByteArray("ana");
        QTest::newRow("dollar") << QByteArray("$HOME") << QByteArray("HOME");
        QTest::newRow("newline") << QByteArray("una\nlinea") << QByteArray("una");
    }

    void dataFolderNames() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, decoy);
        DataFolder scratch;
        const QByteArray top = QFile::encodeName(scratch.path());
        const TreeRemoval removal{top};
        for (const QByteArray& folder : {decoy, name}) {
            QByteArray made = top;
            for (const QByteArray& part : folder.split('/')) {
                made += '/' + part;
                ::mkdir(made.constData(), 0755);
            }
            struct stat info {};
            QVERIFY2(::stat(made.constData(), &info) == 0 && S_ISDIR(info.st_mode),
                     made.constData());
        }
        const QByteArray inDecoy = top + '/' + decoy;
        writeBytes(QFile::decodeName(inDecoy + "/biblio.vlr"), "del señuelo\r\n");
        QCOMPARE(::chdir((top + '/' + name).constData()), 0);

        const QString direc = platform::currentFolder();
        writeBytes(QStringLiteral("biblio.vlr"), "cita\r\n");
        QCOMPARE(readAllLines(direc + QStringLiteral("\\biblio.vlr")), QStringList{"cita"});
        writeAllLines(direc + QStringLiteral("\\firma.txt"), NewLines);

        QCOMPARE(readBytes(QStringLiteral("firma.txt")), NewContent);
        QCOMPARE(listing(QStringLiteral(".")), (QStringList{"biblio.vlr", "firma.txt"}));
        QCOMPARE(listing(QFile::decodeName(inDecoy)), QStringList{"biblio.vlr"});
        // The folder has an identity that keeps its pick cycle.
        const QString identity = platform::folderIdentity(direc);
        QVERIFY(!identity.isEmpty());
    }
};

QTEST_GUILESS_MAIN(FileReplacementTest)
#include "tst_filereplacement.moc"
