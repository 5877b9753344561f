// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "platform/TextChannel.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using platform::TextChannel;
using namespace testsupport;

namespace {

const QByteArray OldContent = QByteArrayLiteral("firma anterior, bastante más larga\r\n"
                                                "que la nueva, con dos líneas\r\n");
const QStringList NewLines = {QStringLiteral("nueva firma"), QString::fromUtf8("línea ñ")};
const QByteArray NewContent = QByteArrayLiteral("nueva firma\r\nl\xC3\xADnea \xC3\xB1\r\n");

} // namespace

// Replacing a file goes through a temporary file renamed over it: these tests
// show what the user sees of that, the file's content, bits and links.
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
};

QTEST_GUILESS_MAIN(FileReplacementTest)
#include "tst_filereplacement.moc"
