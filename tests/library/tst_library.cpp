// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "library/LibraryTool.h"

#include <QtTest>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::cp1252;
using testsupport::DataFolder;
using testsupport::FolderSnapshot;

namespace {

// status stays at -1 unless a run fills it in; out and err collect the command's two text streams.
struct Result {
    int status = -1;
    QString out;
    QString err;
};

// The command as the launcher runs it, on the data folder, with arguments as bytes.
Result runBytes(const QByteArray& data, const QList<QByteArray>& arguments) {
    Result result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    // The arguments get "--data" and the folder in front of them, as the launcher runs the
    // command, and library::run writes its report into the two strings through the streams.
    result.status = library::run(QList<QByteArray>{"--data", data} + arguments, out, err);
    // QTextStream buffers its output, so both streams are flushed before the strings are read.
    out.flush();
    err.flush();
    return result;
}

// Each argument, and the data path, is turned into the local file name bytes that
// QFile::encodeName gives.
Result run(const QString& data, const QStringList& arguments) {
    QList<QByteArray> bytes;
    for (const QString& argument : arguments)
        bytes << QFile::encodeName(argument);
    return runBytes(QFile::encodeName(data), bytes);
}

// Every byte as a printf octal escape, so that sh hands on any bytes at all.
QByteArray escaped(const QByteArray& bytes) {
    // Each byte becomes a backslash and three octal digits. For example, '\\' (92) becomes "\134"
    // and byte 7 becomes "\007". Because every byte is escaped, printf has no bare '%' or
    // backslash left to read.
    QByteArray text;
    for (const char c : bytes)
        text += '\\' + QByteArray::number(static_cast<unsigned char>(c), 8).rightJustified(3, '0');
    return text;
}

bool isRoot() {
    return ::geteuid() == 0;
}

// The real program (the built tool, or the launcher that runs it) with
// arguments and XDG_DATA_HOME as any bytes. Run as root, it runs as the user
// nobody, and the scratch folder is made nobody's first, so that permission
// bits hold as they do for a user.
Result runReal(const QList<QByteArray>& command, const QByteArray& dataHome,
               const QString& scratch) {
    // The script decodes $1 with printf into XDG_DATA_HOME. The x added after each printf keeps
    // trailing newlines that $(...) would strip, and ${...%x} then removes the x. The loop shifts
    // each encoded argument off the front and appends its decoded form, so after it "$@" holds the
    // decoded arguments in their order, and exec runs them. "sh" fills $0.
    QStringList arguments{QStringLiteral("-c"),
                          QStringLiteral("XDG_DATA_HOME=$(printf \"$1\"x); "
                                         "export XDG_DATA_HOME=\"${XDG_DATA_HOME%x}\"; shift; "
                                         "for a do shift; b=$(printf \"$a\"x); "
                                         "set -- \"$@\" \"${b%x}\"; done; exec \"$@\""),
                          QStringLiteral("sh"), QString::fromLatin1(escaped(dataHome))};
    // As root, the scratch tree is given to uid and gid 65534 first, so the program, once switched
    // to that user below, can write in it. qFatal ends the whole test run when this fails.
    if (isRoot()) {
        if (QProcess::execute(QStringLiteral("chown"),
                              {QStringLiteral("-R"), QStringLiteral("65534:65534"), scratch}) != 0)
            qFatal("cannot give the scratch folder to nobody");
    }
    // setpriv sets the real and effective user and group ids to 65534 and clears the supplementary
    // groups before it runs the command.
    const QList<QByteArray> asNobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    for (const QByteArray& argument : (isRoot() ? asNobody : QList<QByteArray>()) + command)
        arguments << QString::fromLatin1(escaped(argument));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("FRASALINDA_LIBRARY_TOOL"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("/bin/sh"), arguments);
    // If the command has not finished after 60 s, qFatal ends the whole test run and leaves no
    // hung process waited on.
    if (!process.waitForFinished(60000))
        qFatal("the library command did not finish");
    Result result;
    // A crash gives -1, so it never looks like exit code 0 or 1.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The names in a folder as the bytes they are, sorted.
QList<QByteArray> rawListing(const QByteArray& folder) {
    QList<QByteArray> names;
    // The folder is opened by its raw bytes, with no decoding. A folder that cannot be opened
    // gives an empty list, and "." and ".." are left out.
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir))
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        ::closedir(dir);
    }
    // Sorting compares bytes, which gives the order of the expected lists, for example "a" before
    // "a\\b" before "my".
    std::sort(names.begin(), names.end());
    return names;
}

// A file's bytes by the path's own bytes; none when it cannot be read.
QByteArray rawRead(const QByteArray& path) {
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[4096];
    // Reading stops when read returns 0 at end of file or -1 on an error; after an error, the
    // bytes read so far are returned.
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    ::close(fd);
    return bytes;
}

// Source files written beside the data folder, named one.txt, two.txt, ...
QStringList writeSources(const QString& folder, const QList<QByteArray>& contents) {
    // There are three names, so callers pass at most three contents, one file for each name, in
    // order.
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
    // For example, numberedLines(1, 2) gives "Cita 1\nCita 2\n", and with end "\n%\n" each number
    // becomes its own fortune entry.
    for (int i = first; i <= last; ++i)
        bytes += "Cita " + QByteArray::number(i) + end;
    return bytes;
}

// realFortunes skips itself when this file is not installed.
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
    void refusedAsSoonAsRead_data();
    void refusedAsSoonAsRead();
    void pathsAsBytes_data();
    void pathsAsBytes();
    void failedRunChangesNothing_data();
    void failedRunChangesNothing();
    void backupKeepsTheMode_data();
    void backupKeepsTheMode();
    void checkRefused_data();
    void checkRefused();
    void refusedAsRootOnAnotherUsersFolder_data();
    void refusedAsRootOnAnotherUsersFolder();
    void linksOutOfTheDataFolder_data();
    void linksOutOfTheDataFolder();
    void oneImportAtATime();
};

// Each row's sources become one.txt, two.txt and so on, library is the exact bytes expected in
// biblio.vlr, and said lists words that the report must contain in this order.
void LibraryToolTest::libraryFrom_data() {
    QTest::addColumn<QList<QByteArray>>("sources");
    QTest::addColumn<QByteArray>("library");
    // What the report says besides the count, in order.
    QTest::addColumn<QStringList>("said");

    // A line holding only % makes the file a fortune file. The lines of an entry are joined with
    // one space, and runs of tabs and blanks shrink to one space.
    QTest::newRow("fortune: entries joined, tabs and blanks squeezed, attribution kept")
        << QList<QByteArray>{"Quien madruga,\n\tDios le ayuda.\n\t\t-- Refranero\n%\n"
                             "Otro   con\t\tblancos  \n%\n"}
        << QByteArray("Quien madruga, Dios le ayuda. -- Refranero\r\nOtro con blancos\r\n")
        << QStringList{"Wrote 2 quotes", "0 duplicates and 0 empty"};
    // With no % line, the file is plain. Here two lines, "\r\n" and "\t\r\n", are empty or only
    // blank, so they count as empty and are dropped.
    QTest::newRow("plain: one quote a line, empty lines dropped")
        << QList<QByteArray>{"Uno.\r\n  Dos  dos \r\n\r\n\t\r\nTres.\n"}
        << QByteArray("Uno.\r\nDos dos\r\nTres.\r\n") << QStringList{"Wrote 3", "2 empty"};
    // A lone CR also ends a line, so "C\rc2" becomes the entry "C c2", and an entry with no line
    // end after it still counts.
    QTest::newRow("fortune: % at the end, CR LF, no last line end")
        << QList<QByteArray>{"A\r\n%\r\nB\r\nb2\r\n%\r\nC\rc2"}
        << QByteArray("A\r\nB b2\r\nC c2\r\n") << QStringList{"Wrote 3"};
    // Each line is decoded on its own: the Windows-1252 lines and the UTF-8 line in the same file
    // all come out as UTF-8 in the library.
    QTest::newRow("Windows-1252 lines read as the program reads them")
        << QList<QByteArray>{cp1252("Más vale tarde.\n%\nÑandú,\n") + "\xc3\xb1u UTF-8\n%\n"}
        << QByteArray("M\xc3\xa1s vale tarde.\r\n\xc3\x91"
                      "and\xc3\xba, \xc3\xb1u UTF-8\r\n")
        << QStringList{"Wrote 2"};
    // The six separators give the entries "A", "", "-.-", "  -.-  ", " \t ", "B -.- b" and "".
    // That makes 5 empty, with a bare -.- counted as empty, and "B -.- b" is kept.
    QTest::newRow("empty entries and a bare -.- dropped, -.- within a quote kept")
        << QList<QByteArray>{"A\n%\n\n%\n-.-\n%\n  -.-  \n%\n \t \n%\nB -.- b\n%\n%\n"}
        << QByteArray("A\r\nB -.- b\r\n") << QStringList{"0 duplicates and 5 empty"};
    // The plain file gives A and B, and the fortune file gives B, A, C and "C  ". Trimmed, "C  "
    // equals C, so the duplicates are B, A and C: 3.
    QTest::newRow("duplicates kept once, across files and kinds")
        << QList<QByteArray>{"A\nB\n", "B\n%\nA\n%\nC\n%\nC  \n"} << QByteArray("A\r\nB\r\nC\r\n")
        << QStringList{"Wrote 3", "3 duplicates"};
    QTest::newRow("a byte-order mark is no character")
        << QList<QByteArray>{"\xEF\xBB\xBF"
                             "A\nB\n"}
        << QByteArray("A\r\nB\r\n") << QStringList{"Wrote 2"};
    // The lines are 72, 73, 78, 79 and 79 á characters long. Four are over 72 and two are over 78;
    // the á line is 158 bytes but counts as 79 columns.
    QTest::newRow("quotes too long for a mail client's line, in characters")
        << QList<QByteArray>{QByteArray(72, 'x') + "\n" + QByteArray(73, 'y') + "\n" +
                             QByteArray(78, 'z') + "\n" + QByteArray(79, 'w') + "\n" +
                             QString(79, QChar(0xE1)).toUtf8() + "\n"}
        << QByteArray(72, 'x') + "\r\n" + QByteArray(73, 'y') + "\r\n" + QByteArray(78, 'z') +
               "\r\n" + QByteArray(79, 'w') + "\r\n" + QString(79, QChar(0xE1)).toUtf8() + "\r\n"
        << QStringList{"4 are longer than 72 columns and 2 longer than 78"};
    // A % followed only by blanks still separates entries.
    QTest::newRow("% with blanks after it parts entries as % does")
        << QList<QByteArray>{"A\n% \nB\n%\t \nC\n%  \t\n"} << QByteArray("A\r\nB\r\nC\r\n")
        << QStringList{"Wrote 3", "0 duplicates and 0 empty"};
    // "%x" and "% y" are text, so they join entry B. The bare % lines still make the file a
    // fortune file.
    QTest::newRow("% with other text after it is text")
        << QList<QByteArray>{"A\n%\nB\n%x\n% y\n"} << QByteArray("A\r\nB %x % y\r\n")
        << QStringList{"Wrote 2"};
    // The overstrikes are B\bB, o\bo and l\bl in "Bold", _\bs and _\bu in "su", x\b_ in "xy", and
    // N\bN: 7. An underscore beside a letter keeps the letter, whichever side it is on.
    QTest::newRow("backspace overstrikes: bold and underline, either order")
        << QList<QByteArray>{"B\bBo\bol\bld y _\bs_\bu x\b_y\nN\bN\n"}
        << QByteArray("Bold y su xy\r\nN\r\n")
        << QStringList{"Wrote 2",
                       "Backspace overstrikes resolved: 7; control characters dropped: 0."};
    // Each whole ESC sequence is dropped and counts as ESC once. The controls dropped are 2 ESC, 1
    // BEL, 1 SOH, 1 DEL, the UTF-8 U+0085 and a leading BS with nothing to overstrike: 7.
    QTest::newRow("escape sequences and other controls dropped, and named")
        << QList<QByteArray>{"\x1b[1;31mRojo\x1b[0m y campana\x07\n\x01Uno\x7f \xc2\x85"
                             "dos\n"
                             "\bAtr\xc3\xa1s\n"}
        << QByteArray("Rojo y campana\r\nUno dos\r\nAtr\xc3\xa1s\r\n")
        << QStringList{"Wrote 3", "Backspace overstrikes resolved: 0; control characters dropped: "
                                  "7 (BEL 1, BS 1, DEL 1, ESC 2, SOH 1, U+0085 1)."};
    // The first entry joins to 40000 + 1 + 20000 = 60001 bytes, which is within the 65536-byte
    // quote limit, so the % after it is still read as a separator.
    QTest::newRow("a fortune file whose first entry is long")
        << QList<QByteArray>{QByteArray(40000, 'a') + "\n" + QByteArray(20000, 'b') + "\n%\nC\n"}
        << QByteArray(40000, 'a') + " " + QByteArray(20000, 'b') + "\r\nC\r\n"
        << QStringList{"Wrote 2", "1 are longer than 72"};
    // As a plain file, each line is a quote under the limit, so 70000 bytes before C is no
    // problem. The "late separator" refusal shows what changes when a % follows such lines.
    QTest::newRow("a plain file longer than one quote")
        << QList<QByteArray>{QByteArray(40000, 'a') + "\n" + QByteArray(30000, 'b') + "\nC\n"}
        << QByteArray(40000, 'a') + "\r\n" + QByteArray(30000, 'b') + "\r\nC\r\n"
        << QStringList{"Wrote 3"};
}

void LibraryToolTest::libraryFrom() {
    QFETCH(QList<QByteArray>, sources);
    QFETCH(QByteArray, library);
    QFETCH(QStringList, said);
    QTemporaryDir scratch;
    // The data folder does not exist yet; the import makes it.
    const QString data = scratch.path() + QStringLiteral("/frasalinda");
    const Result result =
        run(data, QStringList{"--library-from"} + writeSources(scratch.path(), sources));
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(testsupport::readBytes(data + QStringLiteral("/biblio.vlr")), library);
    // No backup of a library that was not there, and no temporary file left.
    QCOMPARE(testsupport::listing(data), QStringList{"biblio.vlr"});
    // Each search starts where the last phrase was found, so the phrases must appear in the report
    // in the listed order.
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
    QTest::newRow("a FIFO, never waited on")
        << QStringLiteral("fifo") << QStringLiteral("source is not a regular file");
    QTest::newRow("a device") << QStringLiteral("device")
                              << QStringLiteral("/dev/zero is not a regular file");
    QTest::newRow("a line past the longest quote")
        << QStringLiteral("long line") << QStringLiteral("line 2 is longer than 65536 bytes");
    QTest::newRow("a fortune entry past the longest quote")
        << QStringLiteral("long entry")
        << QStringLiteral("the entry of lines 3 to 5 is longer than 65536 bytes");
    QTest::newRow("a separator after more than a quote of lines")
        << QStringLiteral("late separator") << QStringLiteral("line 4 parts fortune entries");
    QTest::newRow("the library is a folder")
        << QStringLiteral("library folder") << QStringLiteral("biblio.vlr is not a regular file");
}

void LibraryToolTest::refusals() {
    QFETCH(QString, what);
    QFETCH(QString, message);
    QTemporaryDir scratch;
    DataFolder data;
    // A library is already there, so a refused run is seen to leave it and make no backup beside
    // it.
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
        // Every entry is empty or a bare -.-, which leaves no quote to write.
        testsupport::writeBytes(source, "%\n\n%\n-.-\n");
        files << source;
    } else if (what == "fifo") {
        // No process ever opens this FIFO for writing; the tool must refuse it as a source without
        // opening it in a way that would block.
        QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0644), 0);
        files << good << source;
    } else if (what == "device") {
        files << good << QStringLiteral("/dev/zero");
    } else if (what == "long line") {
        testsupport::writeBytes(source, "Corta.\n" + QByteArray(65537, 'x') + "\nCorta.\n");
        files << source;
    } else if (what == "long entry") {
        testsupport::writeBytes(source, "A\n%\n" + QByteArray(30000, 'x') + "\n" +
                                            QByteArray(30000, 'y') + "\n" + QByteArray(6000, 'z') +
                                            "\n%\nB\n");
        files << source;
    } else if (what == "late separator") {
        testsupport::writeBytes(source, QByteArray(40000, 'x') + "\n" + QByteArray(30000, 'y') +
                                            "\nC\n%\nD\n");
        files << source;
    } else if (what == "library folder") {
        QVERIFY(QFile::remove(data.file("biblio.vlr")));
        QVERIFY(QDir().mkdir(data.file("biblio.vlr")));
        files << good;
    }
    // The snapshot is compared after the run: a refused import must leave the data folder exactly
    // as it was, including the library's bytes.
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
    // The first import moves the old library's bytes, unconverted, into biblio.vlr.bak.
    Result result = run(data.path(), QStringList{"--library-from"} + first);
    QCOMPARE(result.status, 0);
    QCOMPARE(data.read("biblio.vlr.bak"), cp1252("Vieja cita.\r\n"));
    QCOMPARE(data.read("biblio.vlr"), QByteArray("Primera.\r\n"));
    QVERIFY(result.out.contains(QStringLiteral("biblio.vlr.bak")));

    // A second import would lose the first backup: only with --force.
    const QStringList second = writeSources(scratch.path(), {"Segunda.\n"});
    // Without --force, an existing backup stops the import, and the library stays as it was.
    result = run(data.path(), QStringList{"--library-from"} + second);
    QCOMPARE(result.status, 1);
    QCOMPARE(data.read("biblio.vlr"), QByteArray("Primera.\r\n"));
    // With --force, the backup now holds the library being replaced ("Primera"), and the older
    // backup is gone.
    result = run(data.path(), QStringList{"--library-from", "--force"} + second);
    QCOMPARE(result.status, 0);
    QCOMPARE(data.read("biblio.vlr.bak"), QByteArray("Primera.\r\n"));
    QCOMPARE(data.read("biblio.vlr"), QByteArray("Segunda.\r\n"));
    // Only the library and its backup remain, with no temporary file left behind.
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
    // When the trimmed file does not end in %, the text after the last separator is one more
    // entry.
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
    // Every entry is written, counted as a duplicate or counted as empty, so the three numbers add
    // up to the entries.
    QCOMPARE(written + counts.captured(2).toInt() + counts.captured(3).toInt(), entries);
    QVERIFY(written > 4000);

    // Every line ends with \r\n, so splitting on \n leaves one empty piece after the last line,
    // and the line count is size - 1.
    const QList<QByteArray> quotes = data.read("biblio.vlr").split('\n');
    QCOMPARE(quotes.size() - 1, written); // every line ended
    QSet<QByteArray> distinct;
    for (qsizetype i = 0; i + 1 < quotes.size(); ++i) {
        const QByteArray& quote = quotes[i];
        // Each line keeps its \r. After chopping it, the text must be squeezed, trimmed and
        // non-empty, and must hold no further CR.
        QVERIFY(quote.endsWith('\r'));
        const QByteArray text = quote.chopped(1);
        QVERIFY2(!text.isEmpty() && !text.contains('\t') && !text.contains("  ") &&
                     !text.startsWith(' ') && !text.endsWith(' ') && !text.contains('\r'),
                 text.constData());
        QVERIFY(text != "-.-");
        distinct.insert(text);
    }
    // As many distinct lines as were written shows that no duplicate was written.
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
    // Lines ending in a bare LF are accepted too.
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
    // 32770 lines are three past 32767.
    QTest::newRow("lines past 32,767")
        << numberedLines(1, 32770, "\r\n") << QStringList{"Lines: 32770;", "Lines past 32767: 3"};
    QTest::newRow("empty lines") << QByteArray("A\r\n\r\nB\r\n")
                                 << QStringList{"Empty lines (an empty quote): 1 (lines 2)"};
    QTest::newRow("an empty library") << QByteArray() << QStringList{"Lines: 0;", "empty"};
    QTest::newRow("control characters, tabs aside")
        << QByteArray("A\tB\r\nB\bB\r\n\x1b[1mC\x1b[0m\r\nD\r\n\xc2\x85\r\n")
        << QStringList{"Lines with control characters (a mail client shows them as garbage or "
                       "not at all): 3 (lines 2, 3, 5): BS 1, ESC 2, U+0085 1"};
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
    // The check only reads, so the folder is the same afterwards.
    QCOMPARE(FolderSnapshot::of(data.path()), before);
}

void LibraryToolTest::checkMissingLibrary() {
    DataFolder data;
    const Result result = run(data.path(), {"--check-library"});
    QCOMPARE(result.status, 1);
    QVERIFY(result.err.contains(QStringLiteral("no such file")));
    // A check on a missing library creates nothing.
    QCOMPARE(data.entries(), QStringList());
}

void LibraryToolTest::refusedAsSoonAsRead_data() {
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QString>("message");
    // Each file goes on for a gigabyte of NUL bytes (a sparse file) after what
    // stops the import: it must stop there, not read on to the NULs.
    QTest::newRow("the 32,768th quote")
        << numberedLines(1, 32768)
        << QStringLiteral("at least 32768 different quotes (the 32768th "
                          "at line 32768 of");
    QTest::newRow("a line too long for a quote")
        << ("Cita.\n" + QByteArray(70000, 'x')) << QStringLiteral("line 2 is longer than");
    QTest::newRow("past the largest library") << [] {
        QByteArray bytes;
        for (int i = 0; i < 600; ++i)
            bytes += QByteArray::number(i) + QByteArray(30000, 'x') + "\n";
        return bytes;
    }() << QStringLiteral("the quotes come to more than 16 MiB by line 560 of");
    // The length 17 keeps the zero byte inside "Otra\0cita.": 6 + 4 + 1 + 6 bytes.
    QTest::newRow("a NUL byte before the rest")
        << (QByteArray("Cita.\nOtra\0cita.\n", 17) + numberedLines(1, 40000))
        << QStringLiteral("holds NUL bytes, the first on line 2");
}

void LibraryToolTest::refusedAsSoonAsRead() {
    QFETCH(QByteArray, start);
    QFETCH(QString, message);
    QTemporaryDir scratch;
    DataFolder data;
    data.write("biblio.vlr", "Vieja.\r\n");
    const QString source = scratch.filePath("big.txt");
    testsupport::writeBytes(source, start);
    QFile big(source);
    // resize fills the file out to 1 GiB with zero bytes after the start. The import must refuse
    // on what the start holds; a run that read on to the end would take far longer.
    QVERIFY(big.resize(qint64(1) << 30));
    const FolderSnapshot before = FolderSnapshot::of(data.path());
    const Result result = run(data.path(), {"--library-from", source});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QCOMPARE(FolderSnapshot::of(data.path()), before);
}

void LibraryToolTest::pathsAsBytes_data() {
    QTest::addColumn<QByteArray>("dataHome");     // under the scratch folder
    QTest::addColumn<QByteArray>("sourceName");   // the file of quotes given
    QTest::addColumn<QList<QByteArray>>("after"); // the scratch folder's names then
    // Each row names the data home and the source under the scratch folder. after is the scratch
    // folder's full listing after the run, so nothing was made that a backslash read as / would
    // have made.
    QTest::newRow("a backslash in the data folder's path is a character")
        << QByteArray("a\\b") << QByteArray("quotes.txt")
        << QList<QByteArray>{"a", "a\\b", "my", "my\\quotes.txt", "quotes.txt"};
    QTest::newRow("a backslash in a file's name is a character")
        << QByteArray("home") << QByteArray("my\\quotes.txt")
        << QList<QByteArray>{"a", "home", "my", "my\\quotes.txt", "quotes.txt"};
    QTest::newRow("a data folder whose name is not UTF-8, there already")
        << QByteArray("caf\xe9") << QByteArray("quotes.txt")
        << QList<QByteArray>{"a", "caf\xe9", "my", "my\\quotes.txt", "quotes.txt"};
    QTest::newRow("a data folder whose name is not UTF-8, made")
        << QByteArray("new-caf\xe9") << QByteArray("quotes.txt")
        << QList<QByteArray>{"a", "my", "my\\quotes.txt", "new-caf\xe9", "quotes.txt"};
}

void LibraryToolTest::pathsAsBytes() {
    QFETCH(QByteArray, dataHome);
    QFETCH(QByteArray, sourceName);
    QFETCH(QList<QByteArray>, after);
    QTemporaryDir scratch;
    // root keeps its trailing slash, so raw byte paths are built by simple concatenation.
    const QByteArray root = QFile::encodeName(scratch.path()) + '/';
    // The folders and files a / in place of the \\ would name instead.
    QVERIFY(QDir().mkpath(scratch.filePath("a/b/frasalinda")));
    testsupport::writeBytes(scratch.filePath("a/b/frasalinda/biblio.vlr"), "Ajena.\r\n");
    QVERIFY(QDir().mkpath(scratch.filePath("my")));
    testsupport::writeBytes(scratch.filePath("my/quotes.txt"), "Ajena.\n");
    testsupport::writeBytes(scratch.filePath("quotes.txt"), "M\xc3\xad"
                                                            "a.\n");
    // This file's name holds a real backslash byte; it and quotes.txt hold the quote the import
    // must write.
    testsupport::writeBytes(QFile::decodeName(root + "my\\quotes.txt"), "M\xc3\xad"
                                                                        "a.\n");
    // Only the "new-" row leaves the data home for the program to make; the other rows make it
    // first.
    if (!dataHome.startsWith("new-"))
        QCOMPARE(::mkdir((root + dataHome).constData(), 0755), 0);

    const Result result =
        runReal({LAUNCHER, "--library-from", root + sourceName}, root + dataHome, scratch.path());
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    const QByteArray library = root + dataHome + "/frasalinda/biblio.vlr";
    QCOMPARE(rawRead(library), QByteArray("M\xc3\xad"
                                          "a.\r\n"));
    QCOMPARE(rawListing(root + dataHome + "/frasalinda"), QList<QByteArray>{"biblio.vlr"});
    // The other folder's library untouched, and no folder made beside the data folder.
    QCOMPARE(testsupport::readBytes(scratch.filePath("a/b/frasalinda/biblio.vlr")),
             QByteArray("Ajena.\r\n"));
    QCOMPARE(rawListing(root + "a/b/frasalinda"), QList<QByteArray>{"biblio.vlr"});
    // root.chopped(1) drops the trailing slash. The listing must match after exactly, so no folder
    // was made beside the data home.
    QCOMPARE(rawListing(root.chopped(1)), after);
    // The report names the folder written, a byte that is not UTF-8 as \xNN.
    QString named =
        QString::fromUtf8(dataHome).replace(QChar::ReplacementCharacter, QStringLiteral("\\xE9"));
    QVERIFY2(result.out.contains(QStringLiteral("Wrote 1 quote to ") + scratch.path() + "/" +
                                 named + "/frasalinda/biblio.vlr"),
             qPrintable(result.out));
}

void LibraryToolTest::failedRunChangesNothing_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("message");
    QTest::newRow("a read-only library, with --force")
        << QStringLiteral("read-only") << true
        << QStringLiteral("cannot write %1/biblio.vlr: it is read-only; nothing written (make it "
                          "writable to replace it)");
    QTest::newRow("a library that cannot be read")
        << QStringLiteral("unreadable") << false
        << QStringLiteral("cannot read %1/biblio.vlr: permission denied; nothing written");
    QTest::newRow("a library that cannot be read, with --force")
        << QStringLiteral("unreadable") << true
        << QStringLiteral("cannot read %1/biblio.vlr: permission denied; nothing written");
    QTest::newRow("a data folder that cannot be written")
        << QStringLiteral("folder read-only") << false
        << QStringLiteral("cannot write %1/biblio.vlr: permission denied; nothing written");
    QTest::newRow("a data folder that cannot be written, with --force")
        << QStringLiteral("folder read-only") << true
        << QStringLiteral("cannot write %1/biblio.vlr: permission denied; nothing written");
    QTest::newRow("a library that is a FIFO")
        << QStringLiteral("fifo") << false
        << QStringLiteral("%1/biblio.vlr is not a regular file; nothing written");
}

// The library A, an import (the backup is A), then a run that fails: the
// library and the backup stay as they were, bytes and modes, and no backup is
// left that would stop the next run.
void LibraryToolTest::failedRunChangesNothing() {
    QFETCH(QString, what);
    QFETCH(bool, force);
    QFETCH(QString, message);
    QTemporaryDir scratch;
    const QString data = scratch.filePath("frasalinda");
    QVERIFY(QDir().mkdir(data));
    testsupport::writeBytes(data + "/biblio.vlr", "A.\r\n");
    testsupport::writeBytes(scratch.filePath("q1.txt"), "Q1.\n");
    testsupport::writeBytes(scratch.filePath("q2.txt"), "Q2.\n");
    const QByteArray tool = LIBRARY_TOOL;
    const QByteArray dataBytes = QFile::encodeName(data);
    const QByteArray q2 = QFile::encodeName(scratch.filePath("q2.txt"));
    // With --force, a first import makes biblio.vlr.bak hold "A.", so the failed run has a backup
    // it must leave alone.
    if (force) {
        Result first = runReal({tool, "--data", dataBytes, "--library-from",
                                QFile::encodeName(scratch.filePath("q1.txt"))},
                               {}, scratch.path());
        QCOMPARE(first.status, 0);
        QCOMPARE(testsupport::readBytes(data + "/biblio.vlr.bak"), QByteArray("A.\r\n"));
    }
    const QByteArray library = dataBytes + "/biblio.vlr";
    if (what == "read-only")
        QCOMPARE(::chmod(library.constData(), 0444), 0);
    else if (what == "unreadable")
        QCOMPARE(::chmod(library.constData(), 0200), 0);
    else if (what == "folder read-only")
        QCOMPARE(::chmod(dataBytes.constData(), 0555), 0);
    else if (what == "fifo") {
        QVERIFY(QFile::remove(data + "/biblio.vlr"));
        QCOMPARE(::mkfifo(library.constData(), 0644), 0);
    }
    // A non-root user who can still read a 0200 file does not have the permission bits apply, so
    // the row is skipped. As root, runReal drops to uid 65534, where the bits do apply.
    if (!isRoot() && what == "unreadable" && ::access(library.constData(), R_OK) == 0)
        QSKIP("permission bits do not hold for this user");

    const FolderSnapshot before = FolderSnapshot::of(data);
    QList<QByteArray> command{tool, "--data", dataBytes, "--library-from"};
    if (force)
        command << "--force";
    const Result result = runReal(command + QList<QByteArray>{q2}, {}, scratch.path());
    QCOMPARE(result.status, 1);
    // The error must be this exact line, prefixed with the launcher's name.
    QCOMPARE(result.err, "frasalinda-launcher: " + message.arg(data) + "\n");
    QCOMPARE(result.out, QString());
    QCOMPARE(FolderSnapshot::of(data), before);

    // A FIFO stays a FIFO, so there is no second run to try.
    if (what == "fifo")
        return;
    // Once the fault is gone, the same command goes through, --force or not.
    QCOMPARE(::chmod(library.constData(), 0644), 0);
    QCOMPARE(::chmod(dataBytes.constData(), 0755), 0);
    const Result again = runReal(command + QList<QByteArray>{q2}, {}, scratch.path());
    QCOMPARE(again.err, QString());
    QCOMPARE(again.status, 0);
    QCOMPARE(testsupport::readBytes(data + "/biblio.vlr"), QByteArray("Q2.\r\n"));
    // With --force, the backup is Q1 from the earlier import. Without it, the backup is A, which
    // shows the failed run left no backup behind to refuse this run.
    QCOMPARE(testsupport::readBytes(data + "/biblio.vlr.bak"),
             force ? QByteArray("Q1.\r\n") : QByteArray("A.\r\n"));
}

void LibraryToolTest::backupKeepsTheMode_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("0600") << 0600;
    QTest::newRow("0640") << 0640;
    QTest::newRow("0604") << 0604;
    QTest::newRow("0664") << 0664;
}

void LibraryToolTest::backupKeepsTheMode() {
    QFETCH(int, mode);
    // The mask would give a new file 0644: the backup's bits come from the library.
    testsupport::ScopedUmask mask(022);
    QTemporaryDir scratch;
    DataFolder data;
    data.write("biblio.vlr", "Vieja.\r\n");
    QCOMPARE(::chmod(QFile::encodeName(data.file("biblio.vlr")).constData(), mode_t(mode)), 0);
    const QStringList sources = writeSources(scratch.path(), {"Nueva.\n"});
    const Result result = run(data.path(), QStringList{"--library-from"} + sources);
    QCOMPARE(result.status, 0);
    QCOMPARE(data.read("biblio.vlr.bak"), QByteArray("Vieja.\r\n"));
    QCOMPARE(testsupport::modeOf(data.file("biblio.vlr.bak")), mode);
    // The new library keeps the old library's mode as well.
    QCOMPARE(testsupport::modeOf(data.file("biblio.vlr")), mode);
    QCOMPARE(data.entries(), (QStringList{"biblio.vlr", "biblio.vlr.bak"}));
}

void LibraryToolTest::checkRefused_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("a library that cannot be read")
        << QStringLiteral("unreadable")
        << QStringLiteral("cannot read %1/biblio.vlr: permission denied");
    QTest::newRow("a library that is a FIFO")
        << QStringLiteral("fifo") << QStringLiteral("%1/biblio.vlr is not a regular file");
    QTest::newRow("a library that is a folder")
        << QStringLiteral("folder")
        << QStringLiteral("%1/biblio.vlr is a folder, not a file of quotes");
}

void LibraryToolTest::checkRefused() {
    QFETCH(QString, what);
    QFETCH(QString, message);
    QTemporaryDir scratch;
    const QString data = scratch.filePath("frasalinda");
    QVERIFY(QDir().mkdir(data));
    const QByteArray library = QFile::encodeName(data + "/biblio.vlr");
    if (what == "unreadable") {
        testsupport::writeBytes(data + "/biblio.vlr", "A\r\n");
        QCOMPARE(::chmod(library.constData(), 0200), 0);
        if (!isRoot() && ::access(library.constData(), R_OK) == 0)
            QSKIP("permission bits do not hold for this user");
    } else if (what == "fifo") {
        QCOMPARE(::mkfifo(library.constData(), 0644), 0);
    } else {
        QVERIFY(QDir().mkdir(data + "/biblio.vlr"));
    }
    // The check runs the tool directly with --data; the empty data home is never used.
    const Result result = runReal(
        {LIBRARY_TOOL, "--data", QFile::encodeName(data), "--check-library"}, {}, scratch.path());
    QCOMPARE(result.status, 1);
    QCOMPARE(result.err, "frasalinda-launcher: " + message.arg(data) + "\n");
    QCOMPARE(result.out, QString());
}

void LibraryToolTest::refusedAsRootOnAnotherUsersFolder_data() {
    QTest::addColumn<bool>("folderThere");
    QTest::newRow("the user's data folder") << true;
    QTest::newRow("a data folder to be made in the user's home") << false;
}

// What root writes there would be root's, the user's own runs locked out of it.
void LibraryToolTest::refusedAsRootOnAnotherUsersFolder() {
    QFETCH(bool, folderThere);
    if (!isRoot())
        QSKIP("needs root");
    QTemporaryDir scratch;
    const QString home = scratch.filePath("home");
    const QString data = home + "/frasalinda";
    QVERIFY(QDir().mkpath(folderThere ? data : home));
    if (folderThere)
        testsupport::writeBytes(data + "/biblio.vlr", "Vieja.\r\n");
    // Giving the home to uid 65534 makes the folder, or the home it would be made in, belong to
    // another user than root.
    QCOMPARE(QProcess::execute("chown", {"-R", "65534:65534", home}), 0);
    const QStringList sources = writeSources(scratch.path(), {"Nueva.\n"});
    const FolderSnapshot before = FolderSnapshot::of(home);
    const FolderSnapshot dataBefore = FolderSnapshot::of(data);

    // This run happens in-process as root. It must refuse without writing anything, whether the
    // data folder exists or would have to be made, and the message names the owner as the system
    // reports it.
    const Result result = run(data, QStringList{"--library-from"} + sources);
    QCOMPARE(result.status, 1);
    QCOMPARE(result.err, QStringLiteral("frasalinda-launcher: the data folder %1 belongs to "
                                        "nobody, and this runs as root: run it as that user (for "
                                        "example: sudo -u nobody frasalinda-launcher "
                                        "--library-from ...); nothing written\n")
                             .arg(data));
    QCOMPARE(FolderSnapshot::of(home), before);
    QCOMPARE(FolderSnapshot::of(data), dataBefore);
    // A data folder that was absent is not made.
    QCOMPARE(QFileInfo::exists(data), folderThere);
}

void LibraryToolTest::linksOutOfTheDataFolder_data() {
    QTest::addColumn<QString>("link");   // in the data folder
    QTest::addColumn<QString>("target"); // "@" is the scratch folder, which holds the data folder
    QTest::addColumn<bool>("refused");
    QTest::newRow("library to a file outside") << "biblio.vlr"
                                               << "@/fuera.txt" << true;
    QTest::newRow("library, relative, to a file outside") << "biblio.vlr"
                                                          << "../fuera.txt" << true;
    QTest::newRow("library to a missing file outside") << "biblio.vlr"
                                                       << "@/nuevo.txt" << true;
    QTest::newRow("backup to a file outside") << "biblio.vlr.bak"
                                              << "@/fuera.txt" << true;
    QTest::newRow("library to a file inside") << "biblio.vlr"
                                              << "dentro/lista.txt" << false;
}

// Links the user made where the import writes: it never writes through one
// out of the data folder it was given.
void LibraryToolTest::linksOutOfTheDataFolder() {
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(bool, refused);
    QTemporaryDir scratch;
    const QString data = scratch.filePath("frasalinda");
    QVERIFY(QDir().mkpath(data + "/dentro"));
    testsupport::writeBytes(scratch.filePath("fuera.txt"), "Ajena.\r\n");
    testsupport::writeBytes(data + "/dentro/lista.txt", "Vieja.\r\n");
    if (link != "biblio.vlr")
        testsupport::writeBytes(data + "/biblio.vlr", "Vieja.\r\n");
    // "@" becomes the scratch path, so the absolute targets point beside the data folder.
    target.replace(QLatin1Char('@'), scratch.path());
    QVERIFY(QFile::link(target, data + "/" + link));
    QVERIFY(QDir().mkdir(scratch.filePath("fuentes")));
    const QStringList files = writeSources(scratch.filePath("fuentes"), {"Nueva.\n"});
    const FolderSnapshot outside = FolderSnapshot::of(scratch.path());
    const FolderSnapshot inside = FolderSnapshot::of(data);

    // --force makes sure the refusal comes from the link check and not from the existing backup in
    // the backup row.
    const Result result = run(data, QStringList{"--library-from", "--force"} + files);
    if (refused) {
        QCOMPARE(result.status, 1);
        QVERIFY2(
            result.err.contains(QStringLiteral("%1/%2 is a symbolic link to ").arg(data, link)),
            qPrintable(result.err));
        QVERIFY2(result.err.contains(QStringLiteral("outside the data folder; nothing written")),
                 qPrintable(result.err));
        QCOMPARE(FolderSnapshot::of(data), inside);
    } else {
        QCOMPARE(result.err, QString());
        QCOMPARE(result.status, 0);
        // A link inside the data folder is followed: the link stays, the new library goes to its
        // target, and the backup holds the target's old bytes.
        QVERIFY(testsupport::isSymlink(data + "/biblio.vlr"));
        QCOMPARE(testsupport::readBytes(data + "/dentro/lista.txt"), QByteArray("Nueva.\r\n"));
        QCOMPARE(testsupport::readBytes(data + "/biblio.vlr.bak"), QByteArray("Vieja.\r\n"));
    }
    QCOMPARE(FolderSnapshot::of(scratch.path()), outside);
    QCOMPARE(testsupport::readBytes(scratch.filePath("fuera.txt")), QByteArray("Ajena.\r\n"));
}

// Two imports into one folder, neither forced: the second waits for the
// first, then finds its backup and refuses; the first library is the backup.
void LibraryToolTest::oneImportAtATime() {
    QTemporaryDir scratch;
    const QString data = scratch.filePath("frasalinda");
    QVERIFY(QDir().mkdir(data));
    testsupport::writeBytes(data + "/biblio.vlr", "Original.\r\n");
    const QStringList files = writeSources(scratch.path(), {"Primera.\n", "Segunda.\n"});
    // The test holds the folder as an import would while both start.
    const int held =
        ::open(QFile::encodeName(data).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    QList<std::shared_ptr<QProcess>> imports;
    for (const QString& file : files) {
        auto process = std::make_shared<QProcess>();
        // Merged channels let the waiting message, written to stderr, be read with
        // readAllStandardOutput.
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral(LIBRARY_TOOL), {"--data", data, "--library-from", file});
        QVERIFY(process->waitForStarted());
        imports << process;
    }
    for (const auto& process : imports) {
        QByteArray err;
        // Reading stops when the message appears, when the process ends, or after 20 s with no
        // output.
        while (!err.contains("is under way; waiting for it to end\n") &&
               process->state() == QProcess::Running && process->waitForReadyRead(20000))
            err += process->readAllStandardOutput();
        QVERIFY2(err.contains("is under way; waiting for it to end\n"), err.constData());
    }
    // While the lock is held, neither import has touched the library or made a backup.
    QCOMPARE(testsupport::readBytes(data + "/biblio.vlr"), QByteArray("Original.\r\n"));
    QVERIFY(!QFileInfo::exists(data + "/biblio.vlr.bak"));
    ::close(held);

    QList<int> statuses;
    for (const auto& process : imports) {
        QVERIFY(process->waitForFinished(60000));
        statuses << process->exitCode();
    }
    std::sort(statuses.begin(), statuses.end());
    // The exit order is unknown, so the statuses are sorted: one import succeeds and the other
    // finds its backup and refuses.
    QCOMPARE(statuses, (QList<int>{0, 1}));
    QCOMPARE(testsupport::readBytes(data + "/biblio.vlr.bak"), QByteArray("Original.\r\n"));
    const QByteArray now = testsupport::readBytes(data + "/biblio.vlr");
    // Either source may have won, so the library holds one of the two quotes.
    QVERIFY2(now == "Primera.\r\n" || now == "Segunda.\r\n", now.constData());
}

// This test needs no windows, so it runs with a QCoreApplication.
QTEST_GUILESS_MAIN(LibraryToolTest)
#include "tst_library.moc"
