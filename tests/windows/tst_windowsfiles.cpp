// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "platform/RuntimeError.h"
#include "platform/SystemCodePage.h"
#include "platform/TextChannel.h"

#include <QtTest>

#include <windows.h>

using platform::TextChannel;
using namespace testsupport;

// Builds a fixture in the data folder and returns the path the program would use.
using Fixture = std::function<QString(const DataFolder&)>;
Q_DECLARE_METATYPE(Fixture)

namespace {

const QByteArray OldContent = QByteArrayLiteral("firma anterior\r\nsegunda l\xEDnea\r\n");

std::wstring windowsPath(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

void setAttributes(const QString& path, DWORD attributes) {
    if (!SetFileAttributesW(windowsPath(path).c_str(), attributes))
        qFatal("SetFileAttributes failed on %s", qPrintable(path));
}

// Another program holding a file open with the given sharing.
class Held {
public:
    Held(const QString& path, DWORD share)
        : handle_(CreateFileW(windowsPath(path).c_str(), GENERIC_READ, share, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
        if (handle_ == INVALID_HANDLE_VALUE)
            qFatal("cannot hold %s open", qPrintable(path));
    }
    ~Held() { CloseHandle(handle_); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    HANDLE handle_;
};

// Opens the channel and, for output, writes a line and closes it; for input,
// reads it to the end: the number of the first failure, 0 when all of it worked.
int openAndUse(const QString& path, TextChannel::Mode mode) {
    return errorOf([&] {
        TextChannel channel(1, path, mode);
        if (mode == TextChannel::Mode::Output)
            channel.writeLine(u"nueva");
        else
            while (!channel.atEnd())
                channel.readLine();
        channel.close();
    });
}

Fixture existing(const char* name) {
    return [name](const DataFolder& folder) {
        folder.write(name, OldContent);
        return folder.path(name);
    };
}

} // namespace

class WindowsFilesTest : public QObject {
    Q_OBJECT

private slots:
    // A file the program cannot read: the error number, and nothing in the
    // folder changed.
    void inputFailures_data() {
        QTest::addColumn<Fixture>("fixture");
        QTest::addColumn<int>("expected");

        QTest::newRow("missing file")
            << Fixture([](const DataFolder& folder) { return folder.path("biblio.vlr"); }) << 53;
        QTest::newRow("missing folder") << Fixture([](const DataFolder& folder) {
            return folder.path("no-existe") + "\\biblio.vlr";
        }) << 76;
        QTest::newRow("name Windows does not allow")
            << Fixture([](const DataFolder& folder) { return folder.path("bib<lio>.vlr"); }) << 64;
        QTest::newRow("a folder in its place") << Fixture([](const DataFolder& folder) {
            QDir(folder.path()).mkdir("biblio.vlr");
            return folder.path("biblio.vlr");
        }) << 75;
        QTest::newRow("a device in its place")
            << Fixture([](const DataFolder&) { return QStringLiteral("NUL"); }) << 75;
    }

    void inputFailures() {
        QFETCH(Fixture, fixture);
        QFETCH(int, expected);
        DataFolder folder;
        const QString path = fixture(folder);
        const FolderSnapshot before = FolderSnapshot::of(folder.path());
        QCOMPARE(openAndUse(path, TextChannel::Mode::Input), expected);
        QVERIFY(FolderSnapshot::of(folder.path()) == before);
    }

    // A library another program holds without sharing it cannot be read; one
    // it shares (an editor reading it) can.
    void lockedInput_data() {
        QTest::addColumn<uint>("share");
        QTest::addColumn<int>("expected");

        QTest::newRow("not shared") << uint(0) << 70;
        QTest::newRow("shared for writing only") << uint(FILE_SHARE_WRITE) << 70;
        QTest::newRow("shared for reading") << uint(FILE_SHARE_READ) << 0;
    }

    void lockedInput() {
        QFETCH(uint, share);
        QFETCH(int, expected);
        DataFolder folder;
        folder.write("biblio.vlr", OldContent);
        Held held(folder.file("biblio.vlr"), share);
        QCOMPARE(openAndUse(folder.path("biblio.vlr"), TextChannel::Mode::Input), expected);
    }

    // A file the program cannot replace: the error number, the old file whole
    // with its attributes, and no temporary file left.
    void outputFailures_data() {
        QTest::addColumn<Fixture>("fixture");
        QTest::addColumn<int>("expected");

        QTest::newRow("read-only attribute") << Fixture([](const DataFolder& folder) {
            folder.write("firma.txt", OldContent);
            setAttributes(folder.file("firma.txt"), FILE_ATTRIBUTE_READONLY);
            return folder.path("firma.txt");
        }) << 70;
        QTest::newRow("missing folder") << Fixture([](const DataFolder& folder) {
            return folder.path("no-existe") + "\\firma.txt";
        }) << 76;
        QTest::newRow("name Windows does not allow")
            << Fixture([](const DataFolder& folder) { return folder.path("fir|ma.txt"); }) << 64;
        QTest::newRow("a folder in its place") << Fixture([](const DataFolder& folder) {
            QDir(folder.path()).mkdir("firma.txt");
            return folder.path("firma.txt");
        }) << 75;
    }

    void outputFailures() {
        QFETCH(Fixture, fixture);
        QFETCH(int, expected);
        DataFolder folder;
        const QString path = fixture(folder);
        const FolderSnapshot before = FolderSnapshot::of(folder.path());
        QCOMPARE(openAndUse(path, TextChannel::Mode::Output), expected);
        QCOMPARE(FolderSnapshot::of(folder.path()).names, before.names);
        QVERIFY(FolderSnapshot::of(folder.path()) == before);
        if (folder.exists("firma.txt")) // lets the folder go
            setAttributes(folder.file("firma.txt"), FILE_ATTRIBUTE_NORMAL);
    }

    // A signature another program holds open: unless it lets the file be
    // replaced under it, the write fails as a sharing violation and the file stays.
    void lockedOutput_data() {
        QTest::addColumn<uint>("share");

        QTest::newRow("not shared") << uint(0);
        QTest::newRow("shared for reading") << uint(FILE_SHARE_READ);
        QTest::newRow("shared for reading and writing") << uint(FILE_SHARE_READ | FILE_SHARE_WRITE);
    }

    void lockedOutput() {
        QFETCH(uint, share);
        DataFolder folder;
        folder.write("firma.txt", OldContent);
        {
            Held held(folder.file("firma.txt"), share);
            QCOMPARE(openAndUse(folder.path("firma.txt"), TextChannel::Mode::Output), 70);
        }
        QCOMPARE(folder.read("firma.txt"), OldContent);
        QCOMPARE(folder.entries(), QStringList{"firma.txt"});
    }

    // Hidden and system attributes stay with the replaced file.
    void keepsAttributes_data() {
        QTest::addColumn<uint>("attributes");

        QTest::newRow("hidden") << uint(FILE_ATTRIBUTE_HIDDEN);
        QTest::newRow("hidden and system") << uint(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        QTest::newRow("none") << uint(FILE_ATTRIBUTE_NORMAL);
    }

    void keepsAttributes() {
        QFETCH(uint, attributes);
        DataFolder folder;
        folder.write("firma.txt", OldContent);
        setAttributes(folder.file("firma.txt"), attributes);
        const int before = modeOf(folder.file("firma.txt"));
        writeAllLines(folder.path("firma.txt"), {QStringLiteral("nueva")});
        QCOMPARE(folder.read("firma.txt"), QByteArray("nueva\r\n"));
        QCOMPARE(modeOf(folder.file("firma.txt")), before);
        QCOMPARE(folder.entries(), QStringList{"firma.txt"});
    }

    // A channel dropped without close() leaves the old file or none, and no
    // temporary file, whether the target existed or not.
    void droppedWithoutClose_data() {
        QTest::addColumn<Fixture>("fixture");
        QTest::newRow("existing file") << existing("firma.txt");
        QTest::newRow("new file") << Fixture(
            [](const DataFolder& folder) { return folder.path("firma.txt"); });
    }

    void droppedWithoutClose() {
        QFETCH(Fixture, fixture);
        DataFolder folder;
        const QString path = fixture(folder);
        const FolderSnapshot before = FolderSnapshot::of(folder.path());
        {
            TextChannel channel(1, path, TextChannel::Mode::Output);
            channel.writeLine(u"nueva");
        }
        QVERIFY(FolderSnapshot::of(folder.path()) == before);
    }

    // Folder and file names outside the system code page: the wide paths reach them.
    void namesOutsideTheCodePage() {
        DataFolder folder;
        const QString name = QString::fromUtf8("ñandú € ω 日本");
        QVERIFY(QDir(folder.path()).mkdir(name));
        const QString path = folder.path(name) + QString::fromUtf8("\\firma ☺.txt");
        writeAllLines(path, {QStringLiteral("uno"), QStringLiteral("dos")});
        QCOMPARE(readBytes(QDir(folder.file(name)).filePath(QString::fromUtf8("firma ☺.txt"))),
                 QByteArray("uno\r\ndos\r\n"));
        QCOMPARE(readAllLines(path), (QStringList{"uno", "dos"}));
    }

    // A Western Windows (Wine's default too) writes its text files in Windows-1252.
    void westernSystemCodePage() {
        if (GetACP() != 1252)
            QSKIP("the system's ANSI code page is not 1252");
        QCOMPARE(platform::systemCodePage(), platform::CodePage::Kind::Windows1252);
    }

    // Forward slashes in a path the program forms work as they do on Linux.
    void forwardSlashes() {
        DataFolder folder;
        folder.write("biblio.vlr", "A\r\nB\r\n");
        QCOMPARE(readAllLines(folder.path() + "/biblio.vlr"), (QStringList{"A", "B"}));
    }
};

QTEST_GUILESS_MAIN(WindowsFilesTest)
#include "tst_windowsfiles.moc"
