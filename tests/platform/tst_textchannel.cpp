// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "platform/CodePage.h"
#include "platform/TextChannel.h"

#include <QtTest>

#include <memory>
#include <optional>

using platform::CodePage;
using platform::TextChannel;
using namespace testsupport;

namespace {

// Rows place line ends and multibyte characters at multiples of this value to land on read
// boundaries. byteOrderMarkWhateverTheReadSize restores the channel to the same 64 * 1024 after
// changing it.
constexpr qsizetype ReadBuffer = 64 * 1024; // the channel's read chunk

// Builds the expected QString for a byte run of one ASCII character, matching a QByteArray(n, c)
// row.
QString repeated(char c, qsizetype n) {
    return QString(n, QLatin1Char(c));
}

} // namespace

// Before each test function and data row, init installs Windows-1252. cleanup drops it afterwards,
// restoring whatever page was active before. Tests that need UTF-8 open their own CodePageScope
// inside that one.
class TextChannelTest : public QObject {
    Q_OBJECT

    // Windows-1252 unless a test chooses another; the code page before comes back after.
    std::optional<CodePageScope> codePage_;

private slots:
    void init() { codePage_.emplace(CodePage::Kind::Windows1252); }
    void cleanup() { codePage_.reset(); }

    // CR LF, a lone CR and a lone LF each end a line. LF CR and CR CR LF are two ends with an
    // empty line between. A final end adds no empty line after it, a final run of text without an
    // end is still a line, and an empty file has none.
    void lineEnds_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("CR LF") << QByteArray("uno\r\ndos\r\n") << QStringList{"uno", "dos"};
        QTest::newRow("lone CR") << QByteArray("uno\rdos\r") << QStringList{"uno", "dos"};
        QTest::newRow("lone LF") << QByteArray("uno\ndos\n") << QStringList{"uno", "dos"};
        QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd\r\n") << QStringList{"a", "b", "c", "d"};
        QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
        QTest::newRow("CR CR LF is two ends")
            << QByteArray("a\r\r\nb") << QStringList{"a", "", "b"};
        QTest::newRow("last line without an end")
            << QByteArray("uno\r\ndos") << QStringList{"uno", "dos"};
        QTest::newRow("single line without an end") << QByteArray("solo") << QStringList{"solo"};
        QTest::newRow("empty lines")
            << QByteArray("\r\n\r\nx\r\n\r\n") << QStringList{"", "", "x", ""};
        QTest::newRow("one empty line") << QByteArray("\r\n") << QStringList{""};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("blanks kept") << QByteArray("  a b  \r\n") << QStringList{"  a b  "};
        QTest::newRow("Windows-1252 text") << testsupport::cp1252("Año © 2024 €\r\n")
                                           << QStringList{QString::fromUtf8("Año © 2024 €")};

        // The CR at the last byte of one read and the LF at the first of the next.
        const QByteArray boundary(ReadBuffer - 1, 'x');
        // With 65535 'x' bytes, the CR is the last byte of the first 65536-byte read and the LF
        // the first of the next. The channel must treat them as one end, not report an empty line
        // for the LF.
        QTest::newRow("CR LF split across reads")
            << boundary + "\r\ny" << QStringList{repeated('x', ReadBuffer - 1), "y"};
        QTest::newRow("CR LF split across reads, then an empty line")
            << boundary + "\r\n\r\ny" << QStringList{repeated('x', ReadBuffer - 1), "", "y"};
        // Here the whole CR LF falls inside the first read, as a control for the split rows.
        QTest::newRow("CR LF at the end of one read")
            << QByteArray(ReadBuffer - 2, 'x') + "\r\ny"
            << QStringList{repeated('x', ReadBuffer - 2), "y"};
        QTest::newRow("lone CR at the end of a read")
            << boundary + "\ry" << QStringList{repeated('x', ReadBuffer - 1), "y"};
        // The file ends on a CR exactly at a read boundary. No later read supplies an LF, and no
        // extra empty line may appear.
        QTest::newRow("lone CR as the last byte of a full read")
            << boundary + "\r" << QStringList{repeated('x', ReadBuffer - 1)};
        QTest::newRow("line across a read") << QByteArray(ReadBuffer + 10, 'x') + "\r\nfin"
                                            << QStringList{repeated('x', ReadBuffer + 10), "fin"};
        // A 1 MiB line spans 16 reads, so lines are not capped at the read size.
        QTest::newRow("1 MiB line")
            << QByteArray(1 << 20, 'z') + "\r\nfin" << QStringList{repeated('z', 1 << 20), "fin"};
        QTest::newRow("1 MiB last line without an end")
            << QByteArray(1 << 20, 'z') << QStringList{repeated('z', 1 << 20)};
    }

    void lineEnds() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, lines);
        DataFolder folder;
        folder.write(QStringLiteral("biblio.vlr"), content);

        TextChannel channel(1, folder.path(QStringLiteral("biblio.vlr")), TextChannel::Mode::Input);
        QStringList read;
        // The end test must turn true exactly after the last line: one test too
        // early loses a line, one too late reads an extra one.
        while (!channel.atEnd() && read.size() <= lines.size())
            read << channel.readLine();
        // The loop bound stops at one line more than expected, so an atEnd that never turns true
        // shows up here as a size mismatch instead of a hang.
        QCOMPARE(read.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(read[i] == lines[i], qPrintable(QStringLiteral("line %1 differs").arg(i + 1)));
        QVERIFY(channel.atEnd());
        // Once at the end, a further readLine raises 62 instead of returning an empty line.
        QCOMPARE(errorOf([&] { channel.readLine(); }), 62);
    }

    // lines is how many readLine calls must succeed before the first one that fails with 62.
    void readingPastTheEnd_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("lines");

        QTest::newRow("empty file") << QByteArray() << 0;
        QTest::newRow("one line") << QByteArray("a\r\n") << 1;
        QTest::newRow("last line without an end") << QByteArray("a\r\nb") << 2;
    }

    // Reading without asking for the end first, as a routine that trusts a count does.
    void readingPastTheEnd() {
        QFETCH(QByteArray, content);
        QFETCH(int, lines);
        DataFolder folder;
        folder.write(QStringLiteral("biblio.vlr"), content);
        TextChannel channel(1, folder.path(QStringLiteral("biblio.vlr")), TextChannel::Mode::Input);
        // An empty file is at its end straight after opening.
        if (lines == 0)
            QVERIFY(channel.atEnd());
        for (int i = 0; i < lines; ++i)
            QCOMPARE(errorOf([&] { channel.readLine(); }), 0);
        QCOMPARE(errorOf([&] { channel.readLine(); }), 62);
        // The failure repeats: a second read past the end also gives 62, and the channel stays at
        // its end.
        QCOMPARE(errorOf([&] { channel.readLine(); }), 62);
        QVERIFY(channel.atEnd());
    }

    // Under UTF-8, the bytes EF BB BF are dropped only at the very start of the file. On a later
    // line they decode to U+FEFF. Under Windows-1252 they are three ordinary characters. The last
    // row splits a two-byte character across the first and second read; it must still decode as
    // one.
    void byteOrderMark_data() {
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("UTF-8: mark skipped")
            << true << QByteArray("\xEF\xBB\xBFhola\r\nadi\xC3\xB3s\r\n")
            << QStringList{"hola", QString::fromUtf8("adiós")};
        QTest::newRow("UTF-8: mark alone is an empty file")
            << true << QByteArray("\xEF\xBB\xBF") << QStringList{};
        QTest::newRow("UTF-8: mark on a later line is kept")
            << true
            << QByteArray("a\r\n\xEF\xBB\xBF"
                          "b\r\n")
            << QStringList{"a", QChar(0xFEFF) + QStringLiteral("b")};
        QTest::newRow("UTF-8: no mark") << true << QByteArray("hola\r\n") << QStringList{"hola"};
        QTest::newRow("Windows-1252: the bytes are text")
            << false << QByteArray("\xEF\xBB\xBFhola\r\n")
            << QStringList{QString::fromUtf8("ï»¿hola")};
        QTest::newRow("UTF-8: a character split across reads")
            << true << QByteArray(ReadBuffer - 1, 'x') + "\xC3\xB1\r\n"
            << QStringList{repeated('x', ReadBuffer - 1) + QString::fromUtf8("ñ")};
    }

    void byteOrderMark() {
        QFETCH(bool, utf8);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, lines);
        // This scope overrides the Windows-1252 page from init for this row and restores it when
        // the test function returns.
        CodePageScope codePage(utf8 ? CodePage::Kind::Utf8 : CodePage::Kind::Windows1252);
        DataFolder folder;
        folder.write(QStringLiteral("sign.vlr"), content);
        QCOMPARE(readAllLines(folder.path(QStringLiteral("sign.vlr"))), lines);
    }

    // By default each line is read as UTF-8 when it is valid UTF-8 and as
    // Windows-1252 otherwise, whatever the lines around it are.
    void eachLineItsOwnCodePage_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("lines");

        // The bytes C3 B1, C3 B3 and F1, F3 in these rows both decode to this one string: the
        // first pair as UTF-8, the second as Windows-1252.
        const QString accented = QString::fromUtf8("Peña, camión");
        QTest::newRow("ASCII") << QByteArray("hola\r\nadios\r\n") << QStringList{"hola", "adios"};
        QTest::newRow("UTF-8") << QByteArray("Pe\xC3\xB1"
                                             "a, cami\xC3\xB3n\r\n")
                               << QStringList{accented};
        QTest::newRow("Windows-1252") << QByteArray("Pe\xF1"
                                                    "a, cami\xF3n\r\n")
                                      << QStringList{accented};
        // Three lines of one file take different paths: valid UTF-8, then Windows-1252, then bytes
        // invalid as UTF-8. The choice is made per line, not fixed by the first line.
        QTest::newRow("both kinds of line in one file")
            << QByteArray("Pe\xC3\xB1"
                          "a, cami\xC3\xB3n\r\nPe\xF1"
                          "a, cami\xF3n\r\n\x93"
                          "a\x94\r\n")
            << QStringList{accented, accented, QString::fromUtf8("“a”")};
        QTest::newRow("a byte-order mark starts the file") << QByteArray("\xEF\xBB\xBFPe\xF1"
                                                                         "a, cami\xF3n\r\n")
                                                           << QStringList{accented};
        // A lone continuation byte, an overlong form, an encoded surrogate and a sequence cut off
        // by end of file are all invalid UTF-8. Each such line falls back to Windows-1252 byte by
        // byte.
        QTest::newRow("a lone continuation byte")
            << QByteArray("ok\r\n\xA9 2024\r\n") << QStringList{"ok", QString::fromUtf8("© 2024")};
        QTest::newRow("an overlong form")
            << QByteArray("\xC1\xBF\r\n") << QStringList{QString::fromUtf8("Á¿")};
        QTest::newRow("an encoded surrogate")
            << QByteArray("\xED\xB2\x80\r\n") << QStringList{QString::fromUtf8("í²€")};
        QTest::newRow("a sequence cut short at the end of the file")
            << QByteArray("Pe\xC3\xB1"
                          "a\r\nfin \xE2\x82")
            << QStringList{QString::fromUtf8("Peña"), QString::fromUtf8("fin â‚")};
    }

    void eachLineItsOwnCodePage() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, lines);
        // Per-line detection is checked under the UTF-8 page; under Windows-1252 every byte is
        // taken as Windows-1252.
        CodePageScope codePage(CodePage::Kind::Utf8);
        DataFolder folder;
        folder.write(QStringLiteral("biblio.vlr"), content);
        QCOMPARE(readAllLines(folder.path(QStringLiteral("biblio.vlr"))), lines);
    }

    // The mark is found whatever the read size, and a text that starts with
    // U+FEFF is written so that it reads back with it.
    void byteOrderMarkWhateverTheReadSize_data() {
        // Reads of 1 to 5 bytes split the three-byte mark at every possible position.
        QTest::addColumn<qsizetype>("readSize");
        for (qsizetype size : {1, 2, 3, 4, 5})
            QTest::addRow("reads of %lld", static_cast<long long>(size)) << size;
    }

    void byteOrderMarkWhateverTheReadSize() {
        QFETCH(qsizetype, readSize);
        CodePageScope codePage(CodePage::Kind::Utf8);
        DataFolder folder;
        const QString path = folder.path(QStringLiteral("sign.vlr"));
        // The read size is static and applies to every channel. The scope guard restores 64 KiB
        // even when a failing QCOMPARE returns early, so later tests keep the usual size.
        TextChannel::setReadSize(readSize);
        const auto usualSize = qScopeGuard([] { TextChannel::setReadSize(64 * 1024); });

        // Only the leading mark is dropped. The one alone on the second line becomes a line
        // holding U+FEFF.
        folder.write(QStringLiteral("sign.vlr"), "\xEF\xBB\xBFhola\r\n\xEF\xBB\xBF\r\n");
        QCOMPARE(readAllLines(path), (QStringList{"hola", QString(QChar(0xFEFF))}));
        folder.write(QStringLiteral("sign.vlr"), "\xEF\xBB");
        // Two bytes of a mark are no mark.
        QCOMPARE(readAllLines(path), QStringList{CodePage::active().decode("\xEF\xBB")});

        const QStringList startingWithTheCharacter{QChar(0xFEFF) + QStringLiteral("uno"),
                                                   QChar(0xFEFF) + QStringLiteral("dos")};
        // The UTF-8 row of writeLines has no mark. Here the written file starts with an extra mark
        // because the first line begins with U+FEFF. Reading strips that one leading mark and
        // keeps the character, so the lines round-trip.
        writeAllLines(path, startingWithTheCharacter);
        QCOMPARE(folder.read(QStringLiteral("sign.vlr")),
                 QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFuno\r\n\xEF\xBB\xBF"
                            "dos\r\n"));
        QCOMPARE(readAllLines(path), startingWithTheCharacter);
    }

    // Every line is followed by CR LF, even one that already ends in CR LF. Characters
    // Windows-1252 cannot hold become '?'. Writing no lines leaves an empty file.
    void writeLines_data() {
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("nothing written") << false << QStringList{} << QByteArray();
        QTest::newRow("one line") << false << QStringList{"uno"} << QByteArray("uno\r\n");
        QTest::newRow("empty lines") << false << QStringList{"", ""} << QByteArray("\r\n\r\n");
        QTest::newRow("text ending in CR LF gains an empty line")
            << false << QStringList{"a\r\n"} << QByteArray("a\r\n\r\n");
        QTest::newRow("Windows-1252") << false << QStringList{QString::fromUtf8("Año © 2024 €")}
                                      << QByteArray("A\xF1o \xA9 2024 \x80\r\n");
        QTest::newRow("Windows-1252 cannot hold it")
            << false << QStringList{QString::fromUtf8("中 ñ")} << QByteArray("? \xF1\r\n");
        QTest::newRow("UTF-8") << true << QStringList{QString::fromUtf8("Año © 2024 € 中")}
                               << QByteArray(
                                      "A\xC3\xB1o \xC2\xA9 2024 \xE2\x82\xAC \xE4\xB8\xAD\r\n");
    }

    void writeLines() {
        QFETCH(bool, utf8);
        QFETCH(QStringList, lines);
        QFETCH(QByteArray, bytes);
        CodePageScope codePage(utf8 ? CodePage::Kind::Utf8 : CodePage::Kind::Windows1252);
        DataFolder folder;
        writeAllLines(folder.path(QStringLiteral("firma.txt")), lines);
        QCOMPARE(folder.read(QStringLiteral("firma.txt")), bytes);
    }

    // Opening for output truncates an existing file to zero bytes even if nothing is written, and
    // leaves no other file in the folder.
    void outputEmptiesTheFile() {
        DataFolder folder;
        folder.write(QStringLiteral("firma.txt"), "firma anterior\r\n");
        TextChannel channel(1, folder.path(QStringLiteral("firma.txt")), TextChannel::Mode::Output);
        channel.close();
        QVERIFY(folder.exists(QStringLiteral("firma.txt")));
        QCOMPARE(folder.read(QStringLiteral("firma.txt")), QByteArray());
        QCOMPARE(folder.entries(), QStringList{"firma.txt"});
    }

    // The program forms paths as folder, backslash, name.
    void backslashPaths_data() {
        QTest::addColumn<QString>("path"); // "@" stands for the data folder
        QTest::addColumn<QString>("file"); // where the file really is, inside it

        QTest::newRow("folder\\name")
            << QStringLiteral("@\\biblio.vlr") << QStringLiteral("biblio.vlr");
        QTest::newRow("doubled backslash")
            << QStringLiteral("@\\\\biblio.vlr") << QStringLiteral("biblio.vlr");
        QTest::newRow("folder ending in a backslash")
            << QStringLiteral("@\\sub\\\\biblio.vlr") << QStringLiteral("sub/biblio.vlr");
        QTest::newRow("backslash between folders")
            << QStringLiteral("@\\sub\\biblio.vlr") << QStringLiteral("sub/biblio.vlr");
        QTest::newRow("relative to the working directory")
            << QStringLiteral("sub\\biblio.vlr") << QStringLiteral("sub/biblio.vlr");
        QTest::newRow("slash") << QStringLiteral("@/sub/biblio.vlr")
                               << QStringLiteral("sub/biblio.vlr");
    }

    void backslashPaths() {
        QFETCH(QString, path);
        QFETCH(QString, file);
        DataFolder folder;
        // Most rows write into sub, and the listings below expect it to exist in every row.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
        path.replace(QLatin1Char('@'), folder.path());

        writeAllLines(path, {QStringLiteral("escrita")});
        QCOMPARE(folder.read(file), QByteArray("escrita\r\n"));
        // Nothing named with a backslash appears beside it.
        const bool inSub = file.startsWith(QLatin1String("sub/"));
        // Any file literally named with a backslash, such as one containing "\biblio.vlr", would
        // show up here as an extra entry.
        QCOMPARE(folder.entries(), (inSub ? QStringList{"sub"} : QStringList{"biblio.vlr", "sub"}));
        QCOMPARE(listing(folder.file(QStringLiteral("sub"))),
                 inSub ? QStringList{"biblio.vlr"} : QStringList{});

        // Reading goes through the same backslash handling as writing.
        folder.write(file, "leida\r\n");
        QCOMPARE(readAllLines(path), QStringList{"leida"});
    }

    // While number 1 is open, opening it again fails with 55 for input and for output, whatever
    // the file. The number becomes free only on close.
    void channelAlreadyOpen() {
        DataFolder folder;
        folder.write(QStringLiteral("biblio.vlr"), "cita\r\n");
        folder.write(QStringLiteral("sign.vlr"), "firma\r\n");
        const QString library = folder.path(QStringLiteral("biblio.vlr"));
        const QString style = folder.path(QStringLiteral("sign.vlr"));
        const QString output = folder.path(QStringLiteral("firma.txt"));

        auto first = std::make_unique<TextChannel>(1, library, TextChannel::Mode::Input);
        // The constructor fails, so the local channel in the lambda never exists and has nothing
        // to release.
        QCOMPARE(errorOf([&] { TextChannel again(1, style, TextChannel::Mode::Input); }), 55);
        QCOMPARE(errorOf([&] { TextChannel again(1, output, TextChannel::Mode::Output); }), 55);
        // The refused output touched nothing.
        QCOMPARE(folder.entries(), (QStringList{"biblio.vlr", "sign.vlr"}));
        // The failed attempts did not take channel #1 away from its owner.
        QCOMPARE(first->readLine(), QStringLiteral("cita"));
        // Reading from the owner between attempts must not change the refusal.
        QCOMPARE(errorOf([&] { TextChannel again(1, style, TextChannel::Mode::Input); }), 55);

        // Another number is free, and the first one is once it is closed.
        QCOMPARE(errorOf([&] {
                     TextChannel second(2, style, TextChannel::Mode::Input);
                     second.close();
                 }),
                 0);
        first->close();
        QCOMPARE(errorOf([&] {
                     TextChannel reopened(1, style, TextChannel::Mode::Input);
                     reopened.close();
                 }),
                 0);
    }

    // A constructor that fails with 53 on a missing file must not keep number 1. Destroying an
    // open channel without close frees its number, and each later open of 1 succeeds.
    void channelFreeAfterFailureOrDrop() {
        DataFolder folder;
        folder.write(QStringLiteral("biblio.vlr"), "cita\r\n");
        const QString library = folder.path(QStringLiteral("biblio.vlr"));

        QCOMPARE(errorOf([&] {
                     TextChannel missing(1, folder.path(QStringLiteral("no-existe.vlr")),
                                         TextChannel::Mode::Input);
                 }),
                 53);
        QCOMPARE(errorOf([&] { TextChannel dropped(1, library, TextChannel::Mode::Input); }), 0);
        // Destroying an output channel with an unclosed write raises no error.
        QCOMPARE(errorOf([&] {
                     TextChannel dropped(1, folder.path(QStringLiteral("firma.txt")),
                                         TextChannel::Mode::Output);
                     dropped.writeLine(u"sin cerrar");
                 }),
                 0);
        // The earlier failed and dropped channels leave the library file intact and readable.
        QCOMPARE(readAllLines(library), QStringList{"cita"});
    }

    // A channel object that was closed must not free the number again when it
    // goes away: by then the number may belong to another file.
    void closedChannelDoesNotFreeAnotherOwner() {
        DataFolder folder;
        folder.write(QStringLiteral("biblio.vlr"), "cita\r\n");
        folder.write(QStringLiteral("sign.vlr"), "firma\r\n");
        const QString library = folder.path(QStringLiteral("biblio.vlr"));
        const QString style = folder.path(QStringLiteral("sign.vlr"));

        auto closed = std::make_unique<TextChannel>(1, library, TextChannel::Mode::Input);
        closed->close();
        // The number freed by close is taken by a new owner before the closed object is destroyed.
        TextChannel owner(1, style, TextChannel::Mode::Input);
        closed.reset();
        // Number 1 still belongs to owner after the closed object went away, so a third open is
        // refused.
        QCOMPARE(errorOf([&] { TextChannel intruder(1, library, TextChannel::Mode::Input); }), 55);
        QCOMPARE(owner.readLine(), QStringLiteral("firma"));
    }
};

QTEST_GUILESS_MAIN(TextChannelTest)
#include "tst_textchannel.moc"
