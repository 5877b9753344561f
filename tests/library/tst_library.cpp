// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "library/LibraryTool.h"

#include <QtTest>

using testsupport::cp1252;
using testsupport::DataFolder;
using testsupport::FolderSnapshot;

namespace {

struct Result {
    int status = -1;
    QString out;
    QString err;
};

// The command as the launcher runs it, on the data folder.
Result run(const QString& data, const QStringList& arguments) {
    Result result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.status = library::run(QStringList{"--data", data} + arguments, out, err);
    out.flush();
    err.flush();
    return result;
}

// Source files written beside the data folder, named one.txt, two.txt, ...
QStringList writeSources(const QString& folder, const QList<QByteArray>& contents) {
    static const char* names[] = {"one.txt", "two.txt", "three.txt"};
    QStringList paths;
    for (qsizetype i = 0; i < contents.size(); ++i) {
        paths << folder + QLatin1Char('/') + QLatin1String(names[i]);
        testsupport::writeBytes(paths.last(), contents[i]);
    }
    return paths;
}

// "Cita N" for N from first to last, each followed by end.
QByteArray numberedLines(int first, int last, const char* end = "\n") {
    QByteArray bytes;
    for (int i = first; i <= last; ++i)
        bytes += "Cita " + QByteArray::number(i) + end;
    return bytes;
}

const QString Fortunes = QStringLiteral("/usr/share/games/fortunes/es/refranes.fortunes");

} // namespace

class LibraryToolTest : public QObject {
    Q_OBJECT

private slots:
    void libraryFrom_data();
    void libraryFrom();
    void refusals_data();
    void refusals();
    void theLibraryLimit();
    void backupKeptAndForced();
    void realFortunes();
    void checkReport_data();
    void checkReport();
    void checkMissingLibrary();
};

void LibraryToolTest::libraryFrom_data() {
    QTest::addColumn<QList<QByteArray>>("sources");
    QTest::addColumn<QByteArray>("library");
    // What the report says besides the count, in order.
    QTest::addColumn<QStringList>("said");

    QTest::newRow("fortune: entries joined, tabs and blanks squeezed, attribution kept")
        << QList<QByteArray>{"Quien madruga,\n\tDios le ayuda.\n\t\t-- Refranero\n%\n"
                             "Otro   con\t\tblancos  \n%\n"}
        << QByteArray("Quien madruga, Dios le ayuda. -- Refranero\r\nOtro con blancos\r\n")
        << QStringList{"Wrote 2 quotes", "0 duplicates and 0 empty"};
    QTest::newRow("plain: one quote a line, empty lines dropped")
        << QList<QByteArray>{"Uno.\r\n  Dos  dos \r\n\r\n\t\r\nTres.\n"}
        << QByteArray("Uno.\r\nDos dos\r\nTres.\r\n") << QStringList{"Wrote 3", "2 empty"};
    QTest::newRow("fortune: % at the end, CR LF, no last line end")
        << QList<QByteArray>{"A\r\n%\r\nB\r\nb2\r\n%\r\nC\rc2"}
        << QByteArray("A\r\nB b2\r\nC c2\r\n") << QStringList{"Wrote 3"};
    QTest::newRow("Windows-1252 lines read as the program reads them")
        << QList<QByteArray>{cp1252("Más vale tarde.\n%\nÑandú,\n") + "\xc3\xb1u UTF-8\n%\n"}
        << QByteArray("M\xc3\xa1s vale tarde.\r\n\xc3\x91"
                      "and\xc3\xba, \xc3\xb1u UTF-8\r\n")
        << QStringList{"Wrote 2"};
    QTest::newRow("empty entries and a bare -.- dropped, -.- within a quote kept")
        << QList<QByteArray>{"A\n%\n\n%\n-.-\n%\n  -.-  \n%\n \t \n%\nB -.- b\n%\n%\n"}
        << QByteArray("A\r\nB -.- b\r\n") << QStringList{"0 duplicates and 5 empty"};
    QTest::newRow("duplicates kept once, across files and kinds")
        << QList<QByteArray>{"A\nB\n", "B\n%\nA\n%\nC\n%\nC  \n"} << QByteArray("A\r\nB\r\nC\r\n")
        << QStringList{"Wrote 3", "3 duplicates"};
    QTest::newRow("a byte-order mark is no character")
        << QList<QByteArray>{"\xEF\xBB\xBF"
                             "A\nB\n"}
        << QByteArray("A\r\nB\r\n") << QStringList{"Wrote 2"};
    QTest::newRow("quotes too long for a mail client's line, in characters")
        << QList<QByteArray>{QByteArray(72, 'x') + "\n" + QByteArray(73, 'y') + "\n" +
                             QByteArray(78, 'z') + "\n" + QByteArray(79, 'w') + "\n" +
                             QString(79, QChar(0xE1)).toUtf8() + "\n"}
        << QByteArray(72, 'x') + "\r\n" + QByteArray(73, 'y') + "\r\n" + QByteArray(78, 'z') +
               "\r\n" + QByteArray(79, 'w') + "\r\n" + QString(79, QChar(0xE1)).toUtf8() + "\r\n"
        << QStringList{"4 are longer than 72 columns and 2 longer than 78"};
}

void LibraryToolTest::libraryFrom() {
    QFETCH(QList<QByteArray>, sources);
    QFETCH(QByteArray, library);
    QFETCH(QStringList, said);
    QTemporaryDir scratch;
    const QString data = scratch.path() + QStringLiteral("/frasalinda");
    const Result result =
        run(data, QStringList{"--library-from"} + writeSources(scratch.path(), sources));
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(testsupport::readBytes(data + QStringLiteral("/biblio.vlr")), library);
    // No backup of a library that was not there, and no temporary file left.
    QCOMPARE(testsupport::listing(data), QStringList{"biblio.vlr"});
    qsizetype from = 0;
    for (const QString& words : said) {
        from = result.out.indexOf(words, from);
        QVERIFY2(from >= 0, qPrintable(words + QStringLiteral(" in ") + result.out));
    }
}

void LibraryToolTest::refusals_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("a missing file") << QStringLiteral("missing") << QStringLiteral("no such file");
    QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("is a folder");
    QTest::newRow("a compressed file")
        << QStringLiteral("binary") << QStringLiteral("is not a text file");
    QTest::newRow("a good file, then a missing one")
        << QStringLiteral("good then missing") << QStringLiteral("no such file");
    QTest::newRow("a backup there already")
        << QStringLiteral("backup") << QStringLiteral("biblio.vlr.bak already exists");
    QTest::newRow("no quote at all") << QStringLiteral("empty") << QStringLiteral("no quote");
    QTest::newRow("no file named")
        << QStringLiteral("none") << QStringLiteral("needs at least one file");
}

void LibraryToolTest::refusals() {
    QFETCH(QString, what);
    QFETCH(QString, message);
    QTemporaryDir scratch;
    DataFolder data;
    data.write("biblio.vlr", "Vieja.\r\n");
    const QString good = scratch.filePath("good.txt");
    testsupport::writeBytes(good, "Nueva.\n");
    QString source = scratch.filePath("source");
    QStringList files;
    if (what == "missing") {
        files << source;
    } else if (what == "folder") {
        QVERIFY(QDir().mkdir(source));
        files << source;
    } else if (what == "binary") {
        // The start of a gzip file, as refranes.dat.gz would be.
        testsupport::writeBytes(source, QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03"
                                                   "AB\nC",
                                                   14));
        files << source;
    } else if (what == "good then missing") {
        files << good << source;
    } else if (what == "backup") {
        data.write("biblio.vlr.bak", "Más vieja.\r\n");
        files << good;
    } else if (what == "empty") {
        testsupport::writeBytes(source, "%\n\n%\n-.-\n");
        files << source;
    }
    const FolderSnapshot before = FolderSnapshot::of(data.path());
    const Result result = run(data.path(), QStringList{"--library-from"} + files);
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral("nothing written")), qPrintable(result.err));
    QCOMPARE(result.out, QString());
    QCOMPARE(FolderSnapshot::of(data.path()), before);
}

void LibraryToolTest::theLibraryLimit() {
    QTemporaryDir scratch;
    DataFolder data;
    // 32,767 different quotes fit, with duplicates and a fortune file beside them.
    const QStringList fitting =
        writeSources(scratch.path(),
                     {numberedLines(1, 32000), numberedLines(31901, 32767, "\n%\n"), "Cita 1\n"});
    Result result = run(data.path(), QStringList{"--library-from"} + fitting);
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.contains(QStringLiteral("Wrote 32767 quotes")), qPrintable(result.out));
    const QByteArray written = data.read("biblio.vlr");
    QCOMPARE(written.count("\r\n"), 32767);

    // One more is refused, and the library stays as it was.
    testsupport::writeBytes(fitting[2], "Cita 32768\n");
    const FolderSnapshot before = FolderSnapshot::of(data.path());
    result = run(data.path(), QStringList{"--library-from", "--force"} + fitting);
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(QStringLiteral("32768 different quotes")), qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral("at most 32767")), qPrintable(result.err));
    QCOMPARE(FolderSnapshot::of(data.path()), before);
}

void LibraryToolTest::backupKeptAndForced() {
    QTemporaryDir scratch;
    DataFolder data;
    data.write("biblio.vlr", cp1252("Vieja cita.\r\n"));
    const QStringList first = writeSources(scratch.path(), {"Primera.\n"});
    Result result = run(data.path(), QStringList{"--library-from"} + first);
    QCOMPARE(result.status, 0);
    QCOMPARE(data.read("biblio.vlr.bak"), cp1252("Vieja cita.\r\n"));
    QCOMPARE(data.read("biblio.vlr"), QByteArray("Primera.\r\n"));
    QVERIFY(result.out.contains(QStringLiteral("biblio.vlr.bak")));

    // A second import would lose the first backup: only with --force.
    const QStringList second = writeSources(scratch.path(), {"Segunda.\n"});
    result = run(data.path(), QStringList{"--library-from"} + second);
    QCOMPARE(result.status, 1);
    QCOMPARE(data.read("biblio.vlr"), QByteArray("Primera.\r\n"));
    result = run(data.path(), QStringList{"--library-from", "--force"} + second);
    QCOMPARE(result.status, 0);
    QCOMPARE(data.read("biblio.vlr.bak"), QByteArray("Primera.\r\n"));
    QCOMPARE(data.read("biblio.vlr"), QByteArray("Segunda.\r\n"));
    QCOMPARE(data.entries(), (QStringList{"biblio.vlr", "biblio.vlr.bak"}));
}

void LibraryToolTest::realFortunes() {
    if (!QFileInfo::exists(Fortunes))
        QSKIP("Debian's fortunes-es is not installed (the test command installs it)");
    const QByteArray source = testsupport::readBytes(Fortunes);
    // An independent count of the entries: the lines holding only "%", and
    // one more when text follows the last of them.
    const QList<QByteArray> sourceLines = source.split('\n');
    int entries = 0;
    for (const QByteArray& line : sourceLines)
        entries += line == "%";
    if (!source.trimmed().endsWith("\n%") && !source.trimmed().endsWith("%"))
        ++entries;

    DataFolder data;
    const Result result = run(data.path(), {"--library-from", Fortunes});
    QCOMPARE(result.status, 0);
    static const QRegularExpression report(
        QStringLiteral("Wrote (\\d+) quotes .* \\((\\d+) duplicates and (\\d+) empty"));
    const QRegularExpressionMatch counts = report.match(result.out);
    QVERIFY2(counts.hasMatch(), qPrintable(result.out));
    const int written = counts.captured(1).toInt();
    QCOMPARE(written + counts.captured(2).toInt() + counts.captured(3).toInt(), entries);
    QVERIFY(written > 4000);

    const QList<QByteArray> quotes = data.read("biblio.vlr").split('\n');
    QCOMPARE(quotes.size() - 1, written); // every line ended
    QSet<QByteArray> distinct;
    for (qsizetype i = 0; i + 1 < quotes.size(); ++i) {
        const QByteArray& quote = quotes[i];
        QVERIFY(quote.endsWith('\r'));
        const QByteArray text = quote.chopped(1);
        QVERIFY2(!text.isEmpty() && !text.contains('\t') && !text.contains("  ") &&
                     !text.startsWith(' ') && !text.endsWith(' ') && !text.contains('\r'),
                 text.constData());
        QVERIFY(text != "-.-");
        distinct.insert(text);
    }
    QCOMPARE(distinct.size(), written);
    // The check reads it back as the program counts it.
    const Result check = run(data.path(), {"--check-library"});
    QCOMPARE(check.status, 0);
    QVERIFY2(check.out.contains(QStringLiteral("(lines other than -.-): %1\n").arg(written)),
             qPrintable(check.out));
}

void LibraryToolTest::checkReport_data() {
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("a -.- in the middle cuts the rest off Siguiente")
        << QByteArray("A\r\nB\r\n-.-\r\nC\r\nD\r\n")
        << QStringList{"Lines: 5; quotes a random pick can show (lines other than -.-): 4",
                       "Duplicates (the same bytes as an earlier line, shown as one quote): 0",
                       "-.- at line 3 of 5: Siguiente steps through lines 1 to 2 only; the 2 "
                       "quotes after it (lines 4 to 5) come only as random quotes."};
    QTest::newRow("no -.-") << QByteArray("A\r\nB\r\n")
                            << QStringList{"No -.- line: Siguiente steps through every line"};
    QTest::newRow("-.- last") << QByteArray("A\nB\n-.-\n")
                              << QStringList{"-.- on the last line (3)"};
    QTest::newRow("duplicates as bytes")
        << QByteArray("A\r\nB\r\nA\r\nA \r\nB\r\n") << QStringList{"one quote): 2 (lines 3, 5)"};
    QTest::newRow("Windows-1252 lines")
        << (cp1252("Más\r\nok\r\n") + "M\xc3\xa1s\r\n" + cp1252("Ñu\r\n"))
        << QStringList{"Lines read as Windows-1252 (not UTF-8): 2 (lines 1, 4)"};
    QTest::newRow("lines past 78 columns")
        << (QByteArray(78, 'x') + "\r\n" + QByteArray(79, 'y') + "\r\n" +
            QString(79, QChar(0xF1)).toUtf8() + "\r\n" + cp1252("ñ") + QByteArray(78, 'z'))
        << QStringList{"Lines longer than 78 columns: 3 (lines 2, 3, 4)"};
    QTest::newRow("lines past 32,767")
        << numberedLines(1, 32770, "\r\n") << QStringList{"Lines: 32770;", "Lines past 32767: 3"};
    QTest::newRow("empty lines") << QByteArray("A\r\n\r\nB\r\n")
                                 << QStringList{"Empty lines (an empty quote): 1 (lines 2)"};
    QTest::newRow("an empty library") << QByteArray() << QStringList{"Lines: 0;", "empty"};
}

void LibraryToolTest::checkReport() {
    QFETCH(QByteArray, library);
    QFETCH(QStringList, said);
    DataFolder data;
    data.write("biblio.vlr", library);
    const FolderSnapshot before = FolderSnapshot::of(data.path());
    const Result result = run(data.path(), {"--check-library"});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.err, QString());
    for (const QString& words : said)
        QVERIFY2(result.out.contains(words),
                 qPrintable(words + QStringLiteral(" in ") + result.out));
    QCOMPARE(FolderSnapshot::of(data.path()), before);
}

void LibraryToolTest::checkMissingLibrary() {
    DataFolder data;
    const Result result = run(data.path(), {"--check-library"});
    QCOMPARE(result.status, 1);
    QVERIFY(result.err.contains(QStringLiteral("no such file")));
    QCOMPARE(data.entries(), QStringList());
}

QTEST_GUILESS_MAIN(LibraryToolTest)
#include "tst_library.moc"
