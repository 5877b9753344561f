// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunningProgram.h"

#include "app/Fr1.h"
#include "platform/CodePage.h"
#include "platform/widgets/WidgetText.h"
#include "signature/Conf.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

using platform::CodePage;
using testsupport::CodePageScope;
using testsupport::firma;
using testsupport::FolderSnapshot;
using testsupport::quoteOf;
using testsupport::RunningProgram;

// Libraries and style files that nobody wrote with care, through the whole
// program: start-up, the buttons, the timer and the configuration window, with
// the windows shown so that the boxes really lay their text out. Each either
// comes back byte for byte in firma.txt and sign.vlr or ends with its message.

namespace {

const QString ErrorTitle = QStringLiteral("Control de errores de Ve-LoRu");

// How these tests run the program: shown, so that the boxes really lay their
// text out, and with the ticks in the test's hands.
constexpr auto Started = RunningProgram::Shown | RunningProgram::OwnTicks;

// Every byte value but the two that end lines, so the result is one line.
QByteArray everyByteButLineEnds(qsizetype size) {
    QByteArray bytes;
    bytes.reserve(size);
    for (int value = 0; bytes.size() < size; value = (value + 1) % 256)
        if (value != '\r' && value != '\n')
            bytes.append(static_cast<char>(value));
    return bytes;
}

// Bytes that look like nothing in particular, the same on every run.
QByteArray noise(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 0x2545F491u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// The lines of a file as a reader must see them: CR LF, a lone CR and a lone
// LF each end a line, and a last line without an end is whole.
QList<QByteArray> splitLines(const QByteArray& bytes) {
    QList<QByteArray> found;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        found.append(bytes.mid(start, i - start));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        found.append(bytes.mid(start));
    return found;
}

// Each of these is true when what it did ended the program.

bool siguiente(RunningProgram& run) {
    return RunningProgram::ends([&] { run.window->bt1->click(); });
}

bool tick(RunningProgram& run) {
    return RunningProgram::ends([&] { run.tick(); });
}

// Configuración, then Aceptar: the slider moved there and back, as a user
// would to enable Aceptar without touching the signature.
bool configureAndAccept(RunningProgram& run) {
    return RunningProgram::ends([&] {
        run.window->bt2->click();
        QVERIFY(QTest::qWaitForWindowExposed(&run.window->conf()));
        run.window->conf().Barra1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        run.window->conf().Barra1->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QVERIFY(run.window->conf().Aceptar->isEnabled());
        run.window->conf().Aceptar->click();
        QVERIFY(run.window->conf().isHidden());
    });
}

} // namespace

class HostileInputTest : public QObject {
    Q_OBJECT

private slots:
    void lineComesBackByteForByte_data();
    void lineComesBackByteForByte();
    void lineEnds_data();
    void lineEnds();
    void binaryFileAsLibraryAndStyle_data();
    void binaryFileAsLibraryAndStyle();
    void lineSeparators();
    void quoteLineBreakers_data();
    void quoteLineBreakers();
    void countsAtTheLimit();
    void notAFile_data();
    void notAFile();
    void libraryTurnsIntoSomethingElse_data();
    void libraryTurnsIntoSomethingElse();
};

void HostileInputTest::lineComesBackByteForByte_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("utf8");

    QTest::newRow("every byte but CR and LF") << everyByteButLineEnds(254) << false;
    QTest::newRow("NUL bytes alone") << QByteArray(3, '\0') << false;
    QTest::newRow("NUL at the start, inside and at the end")
        << QByteArray("\0dos\0 tres \0", 12) << false;
    QTest::newRow("the five undefined Windows-1252 bytes")
        << QByteArray("\x81\x8D\x8F\x90\x9D") << false;
    QTest::newRow("control characters and DEL")
        << QByteArray("\x01\x02\x07\x08\t\x0B\x0C\x1B\x1F\x7F") << false;
    QTest::newRow("no-break space and soft hyphen") << QByteArray("x\xA0y\xADz") << false;
    QTest::newRow("terminator look-alikes") << QByteArray(" -.-\t-.- ") << false;
    QTest::newRow("one unbroken MiB") << QByteArray(1 << 20, 'x') << false;
    QTest::newRow("a MiB of every byte") << everyByteButLineEnds(1 << 20) << false;
    QTest::newRow("UTF-8: NUL, accents, emoji, combining mark, BOM inside")
        << QByteArray("\0\xC3\xB1\xF0\x9F\x98\x80"
                      "e\xCC\x81x\xEF\xBB\xBF",
                      14)
        << true;
}

void HostileInputTest::lineComesBackByteForByte() {
    QFETCH(QByteArray, line);
    QFETCH(bool, utf8);
    const CodePage::Kind kind = utf8 ? CodePage::Kind::Utf8 : CodePage::Kind::Windows1252;
    CodePageScope codePage(kind);
    RunningProgram run;
    // The same line as the whole signature and as the first of two quotes.
    run.folder.write("sign.vlr", line + "\r\n");
    run.folder.write("biblio.vlr", line + "\r\nB\r\n");
    QVERIFY(run.start({0.0f, 0.9f}, Started)); // start-up picks the line; the tick then picks B
    const QByteArray expected = firma(line + "\r\n", line, kind);
    QCOMPARE(run.folder.read("firma.txt"), expected);

    // Stepping shows the line again from the library, and B, and wraps to it.
    QVERIFY(!siguiente(run));
    QCOMPARE(run.folder.read("firma.txt"), expected);
    QVERIFY(!siguiente(run));
    QCOMPARE(quoteOf(run.folder.read("firma.txt")), QByteArray("B"));
    QVERIFY(!siguiente(run));
    QCOMPARE(run.folder.read("firma.txt"), expected);

    // The configuration window shows the signature and saves it back untouched.
    QVERIFY(!configureAndAccept(run));
    QCOMPARE(run.folder.read("sign.vlr"), line + "\r\n");
    QCOMPARE(run.folder.read("firma.txt"), expected);

    QVERIFY(!tick(run));
    QCOMPARE(run.folder.read("firma.txt"), firma(line + "\r\n", "B", kind));
    QVERIFY(run.recorder.boxes.isEmpty());
    QVERIFY(run.leftovers().isEmpty());
}

void HostileInputTest::lineEnds_data() {
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QList<QByteArray>>("steps"); // firma.txt's quote after each Siguiente

    const QByteArray chunk(65535, 'x'); // one byte short of the reader's 64 KiB
    QTest::newRow("lone CR") << QByteArray("A\rB\rC") << QList<QByteArray>{"A", "B", "C", "A"};
    QTest::newRow("all three kinds mixed")
        << QByteArray("A\r\nB\nC\rD\r\n") << QList<QByteArray>{"A", "B", "C", "D", "A"};
    QTest::newRow("CR CR LF is an empty line")
        << QByteArray("A\r\r\nB\r\n") << QList<QByteArray>{"A", "", "B", "A"};
    QTest::newRow("LF CR is an empty line")
        << QByteArray("A\n\rB") << QList<QByteArray>{"A", "", "B", "A"};
    QTest::newRow("lone CR as the last byte")
        << QByteArray("A\rB\r") << QList<QByteArray>{"A", "B", "A"};
    QTest::newRow("CR LF split across two reads") << chunk + "\r\nB\r\n"
                                                  << QList<QByteArray>{chunk, "B", chunk};
    QTest::newRow("lone CR at the end of a read")
        << chunk + "\rB" << QList<QByteArray>{chunk, "B", chunk};
    QTest::newRow("terminator after a lone CR")
        << QByteArray("A\r-.-\rB") << QList<QByteArray>{"A", "A"};
}

void HostileInputTest::lineEnds() {
    QFETCH(QByteArray, library);
    QFETCH(QList<QByteArray>, steps);
    RunningProgram run;
    run.folder.write("sign.vlr", "Ana\r\n");
    run.folder.write("biblio.vlr", library);
    QVERIFY(run.start({0.0f}, Started));
    for (const QByteArray& expected : steps) {
        QVERIFY(!siguiente(run));
        QCOMPARE(run.folder.read("firma.txt"), firma("Ana\r\n", expected, CodePage::Kind::Utf8));
    }
    QVERIFY(run.recorder.boxes.isEmpty());
}

void HostileInputTest::binaryFileAsLibraryAndStyle_data() {
    QTest::addColumn<CodePage::Kind>("codePage");
    QTest::newRow("Windows-1252: byte for byte") << CodePage::Kind::Windows1252;
    QTest::newRow("UTF-8: each line read as what it is") << CodePage::Kind::Utf8;
}

void HostileInputTest::binaryFileAsLibraryAndStyle() {
    QFETCH(CodePage::Kind, codePage);
    CodePageScope scope(codePage);
    const QByteArray binary = noise(256 * 1024);
    QList<QByteArray> fileLines = splitLines(binary);
    QVERIFY(fileLines.size() > 100 && fileLines.size() < 32767);
    QVERIFY(!fileLines.contains("-.-"));
    // What the program writes of each line: the same bytes in Windows-1252;
    // in UTF-8, the line's text (UTF-8 or else Windows-1252) as UTF-8.
    if (codePage == CodePage::Kind::Utf8) {
        for (QByteArray& line : fileLines) {
            QString text = CodePage(CodePage::Kind::Utf8).decode(line);
            line = text.toUtf8();
        }
    }
    QByteArray styleBlock; // what loading makes of it: every line ended by CR LF
    for (const QByteArray& line : fileLines)
        styleBlock += line + "\r\n";

    RunningProgram run;
    run.folder.write("sign.vlr", binary);
    run.folder.write("biblio.vlr", binary);
    const int picked = 77; // a draw of (n - 0.5) / count picks line n
    QVERIFY(run.start({(picked - 0.5f) / fileLines.size()}, Started));
    QCOMPARE(run.folder.read("firma.txt"), firma(styleBlock, fileLines[picked - 1], codePage));
    for (int step = 0; step < 40; ++step) {
        QVERIFY(!siguiente(run));
        QCOMPARE(quoteOf(run.folder.read("firma.txt")), fileLines[step]);
    }
    // Saved back, the style keeps every line, ends made CR LF.
    QVERIFY(!configureAndAccept(run));
    QCOMPARE(run.folder.read("sign.vlr"), styleBlock);
    QVERIFY(run.recorder.boxes.isEmpty());
}

// Line and paragraph separators break the lines of the signature box, and are
// spaces in a quote, which stays one line of firma.txt.
void HostileInputTest::lineSeparators() {
    RunningProgram run;
    run.folder.write("sign.vlr", "Ana\xE2\x80\xA8L\xC3\xB3pez\xE2\x80\xA9Sur\r\n");
    run.folder.write("biblio.vlr", "uno\xE2\x80\xA8"
                                   "dos\xE2\x80\xA9tres\r\n");
    QVERIFY(run.start({0.0f}, Started));
    const QByteArray expected =
        firma("Ana\r\nL\xC3\xB3pez\r\nSur\r\n", "uno dos tres", CodePage::Kind::Utf8);
    QCOMPARE(run.folder.read("firma.txt"), expected);
    QVERIFY(!siguiente(run));
    QCOMPARE(run.folder.read("firma.txt"), expected);
    QVERIFY(!configureAndAccept(run));
    QCOMPARE(run.folder.read("sign.vlr"), QByteArray("Ana\r\nL\xC3\xB3pez\r\nSur\r\n"));
    QVERIFY(run.recorder.boxes.isEmpty());
}

void HostileInputTest::quoteLineBreakers_data() {
    QTest::addColumn<QByteArray>("character"); // in UTF-8
    QTest::addColumn<QByteArray>("written");
    // Every character the quote box starts a new line at, short of CR and LF
    // (which end a library line).
    QTest::newRow("U+2028 line separator") << QByteArray("\xE2\x80\xA8") << QByteArray(" ");
    QTest::newRow("U+2029 paragraph separator") << QByteArray("\xE2\x80\xA9") << QByteArray(" ");
    QTest::newRow("U+FDD0") << QByteArray("\xEF\xB7\x90") << QByteArray(" ");
    QTest::newRow("U+FDD1") << QByteArray("\xEF\xB7\x91") << QByteArray(" ");
    // Line breaks elsewhere, but not in the box: kept as they are.
    for (const QByteArray& kept : {QByteArray("\x0B"), QByteArray("\x0C"), QByteArray("\xC2\x85"),
                                   QByteArray("\xEF\xB7\x92"), QByteArray("\xEF\xBF\xBC")})
        QTest::addRow("U+%04X", QString::fromUtf8(kept).at(0).unicode()) << kept << kept;
}

// A quote is one line: in the box, and in firma.txt, whether picked or stepped to.
void HostileInputTest::quoteLineBreakers() {
    QFETCH(QByteArray, character);
    QFETCH(QByteArray, written);
    const QByteArray line = "uno" + character + "dos" + character;
    RunningProgram run;
    run.folder.write("sign.vlr", "Ana\r\n");
    run.folder.write("biblio.vlr", line + "\r\nB\r\n");
    const QByteArray expected = "uno" + written + "dos" + written;
    QVERIFY(run.start({0.0f}, Started)); // picks the line
    for (int shown = 1; shown <= 2; ++shown) {
        QCOMPARE(run.folder.read("firma.txt"), firma("Ana\r\n", expected, CodePage::Kind::Utf8));
        QPlainTextEdit& box = *run.window->Text1;
        QCOMPARE(platform::boxText(box), QString::fromUtf8(expected));
        QCOMPARE(box.document()->blockCount(), 1);
        const QTextBlock block = box.document()->firstBlock();
        box.document()->documentLayout()->blockBoundingRect(block); // lays the block out
        QCOMPARE(block.layout()->lineCount(), 1);
        QVERIFY(!siguiente(run)); // steps to the line
    }
    QVERIFY(run.recorder.boxes.isEmpty());
}

void HostileInputTest::countsAtTheLimit() {
    QByteArray library;
    for (int n = 1; n <= 32767; ++n)
        library += "L" + QByteArray::number(n) + "\r\n";
    RunningProgram run;
    run.folder.write("sign.vlr", library);
    run.folder.write("biblio.vlr", library);
    QVERIFY(run.start({0.99999f}, Started)); // the very last line
    QCOMPARE(run.folder.read("firma.txt"), firma(library, "L32767", CodePage::Kind::Utf8));
    QVERIFY(!configureAndAccept(run));
    QCOMPARE(run.folder.read("sign.vlr"), library);
    QVERIFY(run.recorder.boxes.isEmpty());
}

void HostileInputTest::notAFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // empty: the program runs on

    const QString notFound = QStringLiteral("No se ha encontrado el archivo.");
    const QString noPath = QStringLiteral("No se ha encontrado ruta de acceso.");
    const QString accessError =
        QStringLiteral("Por favor comunique a Ve-LoRu que ha ocurrido el error numero: 75");
    for (const QString& name : {QStringLiteral("sign.vlr"), QStringLiteral("biblio.vlr")}) {
        QTest::addRow("%s a directory", qPrintable(name)) << name << "directory" << accessError;
        QTest::addRow("%s a dangling link", qPrintable(name)) << name << "dangling" << notFound;
        QTest::addRow("%s a link to itself", qPrintable(name)) << name << "loop" << accessError;
        QTest::addRow("%s a named pipe", qPrintable(name)) << name << "fifo" << accessError;
        QTest::addRow("%s a device", qPrintable(name)) << name << "device" << accessError;
    }
    QTest::newRow("firma.txt a directory") << "firma.txt"
                                           << "directory" << accessError;
    QTest::newRow("firma.txt a link to itself") << "firma.txt"
                                                << "loop" << accessError;
    QTest::newRow("firma.txt a link to a device") << "firma.txt"
                                                  << "device" << accessError;
    QTest::newRow("firma.txt a dangling link into a missing folder")
        << "firma.txt"
        << "dangling into nowhere" << noPath;
    QTest::newRow("firma.txt a dangling link") << "firma.txt"
                                               << "dangling" << QString();
}

void HostileInputTest::notAFile() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    RunningProgram run;
    run.folder.write("sign.vlr", "Ana\r\n");
    run.folder.write("biblio.vlr", "A\r\nB\r\n");
    QFile::remove(run.folder.file(name));
    const QByteArray path = QFile::encodeName(run.folder.file(name));
    if (kind == QLatin1String("directory")) {
        QVERIFY(QDir(run.folder.path()).mkdir(name));
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(::symlink("elsewhere", path.constData()) == 0);
    } else if (kind == QLatin1String("dangling into nowhere")) {
        QVERIFY(::symlink("missing/elsewhere", path.constData()) == 0);
    } else if (kind == QLatin1String("loop")) {
        QVERIFY(::symlink(qPrintable(name), path.constData()) == 0);
    } else if (kind == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(path.constData(), 0644) == 0);
    } else if (kind == QLatin1String("device")) {
        QVERIFY(::symlink("/dev/zero", path.constData()) == 0);
    }
    const FolderSnapshot before = FolderSnapshot::of(run.folder.path());

    const bool startedUp = run.start({0.0f}, Started);
    if (message.isEmpty()) {
        // The link stays a link, and the file it names holds the signature.
        QVERIFY(startedUp);
        QVERIFY(QFileInfo(run.folder.file(name)).isSymLink());
        QCOMPARE(run.folder.read("elsewhere"), firma("Ana\r\n", "A", CodePage::Kind::Utf8));
        QVERIFY(run.recorder.boxes.isEmpty());
        return;
    }
    QVERIFY(!startedUp);
    QCOMPARE(run.recorder.boxes.size(), 1);
    QCOMPARE(run.recorder.boxes[0].title, ErrorTitle);
    QCOMPARE(run.recorder.boxes[0].text, message);
    QCOMPARE(run.recorder.endings, QList<int>{1});
    // Nothing was made or replaced: the folder holds just what it held.
    QVERIFY(FolderSnapshot::of(run.folder.path()) == before);
}

void HostileInputTest::libraryTurnsIntoSomethingElse_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("a directory")
        << "directory"
        << "Por favor comunique a Ve-LoRu que ha ocurrido el error numero: 75";
    QTest::newRow("a dangling link") << "dangling"
                                     << "No se ha encontrado el archivo.";
    QTest::newRow("an empty file") << "empty"
                                   << "Error en el archivo, se ha sobrepasado el final.";
    QTest::newRow("32768 lines")
        << "too long"
        << "Por favor comunique a Ve-LoRu que ha ocurrido el error numero: 6";
}

void HostileInputTest::libraryTurnsIntoSomethingElse() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    RunningProgram run;
    run.folder.write("sign.vlr", "Ana\r\n");
    run.folder.write("biblio.vlr", "A\r\nB\r\n");
    QVERIFY(run.start({0.0f}, Started));
    const QByteArray signature = run.folder.read("firma.txt");

    const QString library = run.folder.file("biblio.vlr");
    QVERIFY(QFile::remove(library));
    if (kind == QLatin1String("directory"))
        QVERIFY(QDir(run.folder.path()).mkdir("biblio.vlr"));
    else if (kind == QLatin1String("dangling"))
        QVERIFY(::symlink("elsewhere", QFile::encodeName(library).constData()) == 0);
    else if (kind == QLatin1String("empty"))
        run.folder.write("biblio.vlr", QByteArray());
    else
        run.folder.write("biblio.vlr", QByteArray("q\r\n").repeated(32768));

    // The next automatic pick counts the library afresh and stops there.
    QVERIFY(tick(run));
    QCOMPARE(run.recorder.boxes.size(), 1);
    QCOMPARE(run.recorder.boxes[0].title, ErrorTitle);
    QCOMPARE(run.recorder.boxes[0].text, message);
    QCOMPARE(run.recorder.endings, QList<int>{1});
    QCOMPARE(run.folder.read("firma.txt"), signature);
    QVERIFY(run.leftovers().isEmpty());
}

QTEST_MAIN(HostileInputTest)
#include "tst_hostile.moc"
