// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/LibraryTool.h"

#include "platform/CodePage.h"
#include "platform/FileReplacement.h"
#include "platform/Paths.h"
#include "platform/RuntimeError.h"
#include "platform/TextChannel.h"
#include "platform/Utf8.h"
#include "quotes/QuoteLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <optional>

namespace library {

namespace {

// The most lines a library may hold: the program counts them in a 16-bit Integer.
constexpr int MaxLines = 32767;
constexpr int UsualWrap = 72; // where most mail clients wrap plain text
constexpr int LongWrap = 78;  // the line length mail clients keep to at most
// How many line numbers a check lists for each finding before "...".
constexpr int Listed = 10;

const QString LibraryName = QStringLiteral("biblio.vlr");

// The program's reading: UTF-8 when the line is valid UTF-8, else Windows-1252,
// whatever code page the program itself is set to write.
const platform::CodePage& readingPage() {
    static const platform::CodePage page(platform::CodePage::Kind::Utf8);
    return page;
}

bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\v') ||
           c == QLatin1Char('\f') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

QString describe(int number) {
    switch (number) {
    case platform::FileNotFound:
        return QStringLiteral("no such file");
    case platform::PathNotFound:
        return QStringLiteral("no such folder");
    case platform::PermissionDenied:
        return QStringLiteral("permission denied");
    case platform::DiskFull:
        return QStringLiteral("the disk is full");
    case platform::PathFileAccessError:
        return QStringLiteral("not a regular file");
    default:
        return QStringLiteral("error %1").arg(number);
    }
}

// Every line of a file as the program reads it (line ends, byte-order mark).
std::vector<QByteArray> readLines(const QString& path) {
    std::vector<QByteArray> lines;
    platform::TextChannel channel(1, path, platform::TextChannel::Mode::Input);
    while (!channel.atEnd())
        lines.push_back(channel.readLineBytes());
    channel.close();
    return lines;
}

// Why a source cannot be read, or nothing.
std::optional<QString> unreadable(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("%1: no such file").arg(path);
    if (info.isDir())
        return QStringLiteral("%1 is a folder, not a file of quotes").arg(path);
    if (!info.isFile())
        return QStringLiteral("%1 is not a regular file").arg(path);
    return std::nullopt;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    platform::FileReplacement replacement(platform::nativePath(path));
    replacement.write(bytes);
    replacement.commit();
}

QString lineList(const QList<int>& lines) {
    QStringList numbers;
    for (int i = 0; i < lines.size() && i < Listed; ++i)
        numbers << QString::number(lines[i]);
    if (lines.size() > Listed)
        numbers << QStringLiteral("...");
    return numbers.join(QStringLiteral(", "));
}

struct Options {
    QString data;
    QString command;
    QStringList files;
    bool force = false;
};

std::optional<Options> parse(const QStringList& arguments, QString* problem) {
    Options options;
    if (arguments.size() < 2 || arguments[0] != QStringLiteral("--data")) {
        *problem = QStringLiteral("usage: frasalinda-library --data FOLDER "
                                  "(--library-from [--force] FILE... | --check-library)");
        return std::nullopt;
    }
    options.data = arguments[1];
    const QStringList rest = arguments.mid(2);
    if (rest.isEmpty()) {
        *problem = QStringLiteral("nothing to do: --library-from FILE... or --check-library");
        return std::nullopt;
    }
    options.command = rest[0];
    bool filesOnly = false;
    for (const QString& argument : rest.mid(1)) {
        if (!filesOnly && argument == QStringLiteral("--"))
            filesOnly = true;
        else if (!filesOnly && argument == QStringLiteral("--force"))
            options.force = true;
        else if (!filesOnly && argument.startsWith(QStringLiteral("--"))) {
            *problem = QStringLiteral("%1 does not take %2").arg(options.command, argument);
            return std::nullopt;
        } else
            options.files << argument;
    }
    if (options.command == QStringLiteral("--library-from")) {
        if (options.files.isEmpty()) {
            *problem = QStringLiteral("--library-from needs at least one file of quotes; "
                                      "nothing written");
            return std::nullopt;
        }
    } else if (options.command == QStringLiteral("--check-library")) {
        if (!options.files.isEmpty() || options.force) {
            *problem = QStringLiteral("--check-library takes no other argument");
            return std::nullopt;
        }
    } else {
        *problem = QStringLiteral("unknown command %1").arg(options.command);
        return std::nullopt;
    }
    return options;
}

int libraryFrom(const Options& options, QTextStream& out, QTextStream& err) {
    // Every source is read before anything is written: one bad file, nothing written.
    QStringList quotes;
    QSet<QString> seen;
    int duplicates = 0;
    int dropped = 0;
    for (const QString& file : options.files) {
        if (const std::optional<QString> why = unreadable(file)) {
            err << "frasalinda-launcher: " << *why << "; nothing written\n";
            return 1;
        }
        std::vector<QByteArray> lines;
        try {
            lines = readLines(file);
        } catch (const platform::RuntimeError& error) {
            err << "frasalinda-launcher: cannot read " << file << ": " << describe(error.number())
                << "; nothing written\n";
            return 1;
        }
        for (const QByteArray& line : lines) {
            if (line.contains('\0')) {
                err << "frasalinda-launcher: " << file
                    << " is not a text file (it holds NUL bytes); nothing written\n";
                return 1;
            }
        }
        const Source source = readSource(lines);
        dropped += source.dropped;
        for (const QString& quote : source.quotes) {
            if (seen.contains(quote)) {
                ++duplicates;
                continue;
            }
            seen.insert(quote);
            quotes << quote;
        }
    }
    if (quotes.size() > MaxLines) {
        err << "frasalinda-launcher: the files hold " << quotes.size()
            << " different quotes, and a library holds at most " << MaxLines
            << " lines; nothing written (split the files, or leave some out)\n";
        return 1;
    }
    if (quotes.isEmpty()) {
        err << "frasalinda-launcher: the files hold no quote; nothing written\n";
        return 1;
    }

    const QDir data(options.data);
    const QString library = data.filePath(LibraryName);
    const QString backup = library + QStringLiteral(".bak");
    const QFileInfo libraryInfo(library);
    const bool hasLibrary = libraryInfo.exists() || libraryInfo.isSymLink();
    if (libraryInfo.exists() && !libraryInfo.isFile()) {
        err << "frasalinda-launcher: " << library << " is not a regular file; nothing written\n";
        return 1;
    }
    if (hasLibrary && (QFileInfo::exists(backup) || QFileInfo(backup).isSymLink()) &&
        !options.force) {
        err << "frasalinda-launcher: " << backup
            << " already exists; nothing written (--force replaces it with the current library)\n";
        return 1;
    }

    QByteArray bytes;
    int over72 = 0;
    int over78 = 0;
    for (const QString& quote : quotes) {
        const int columns = columnsOf(quote);
        over72 += columns > UsualWrap;
        over78 += columns > LongWrap;
        bytes += quote.toUtf8() + "\r\n";
    }

    QString step = backup;
    try {
        if (!data.exists()) {
            step = options.data;
            if (!QDir().mkpath(options.data))
                throw platform::RuntimeError(platform::PathNotFound);
        }
        bool backedUp = false;
        if (hasLibrary && libraryInfo.exists()) {
            step = library;
            // The old library is kept byte for byte.
            QFile old(library);
            if (!old.open(QIODevice::ReadOnly))
                throw platform::RuntimeError(platform::PermissionDenied);
            const QByteArray oldBytes = old.readAll();
            step = backup;
            writeFile(backup, oldBytes);
            backedUp = true;
        }
        step = library;
        writeFile(library, bytes);
        out << "Wrote " << quotes.size() << (quotes.size() == 1 ? " quote" : " quotes") << " to "
            << library << " (" << duplicates << " duplicates and " << dropped
            << " empty entries or bare -.- left out).\n";
        out << over72 << " are longer than " << UsualWrap << " columns and " << over78
            << " longer than " << LongWrap
            << ": a mail client may wrap them or send them as long lines.\n";
        if (backedUp)
            out << "The previous library is kept as " << backup << ".\n";
        out << "Frasalinda shows quotes from it from its next random quote on.\n";
        return 0;
    } catch (const platform::RuntimeError& error) {
        err << "frasalinda-launcher: cannot write " << step << ": " << describe(error.number())
            << "\n";
        return 1;
    }
}

int checkLibrary(const Options& options, QTextStream& out, QTextStream& err) {
    const QString library = QDir(options.data).filePath(LibraryName);
    if (const std::optional<QString> why = unreadable(library)) {
        err << "frasalinda-launcher: " << *why << "\n";
        return 1;
    }
    std::vector<QByteArray> lines;
    try {
        lines = readLines(library);
    } catch (const platform::RuntimeError& error) {
        err << "frasalinda-launcher: cannot read " << library << ": " << describe(error.number())
            << "\n";
        return 1;
    }

    const int total = int(lines.size());
    int showable = 0;
    int firstTerminator = 0;
    QList<int> terminators, duplicates, windows1252, long78, empty;
    QSet<QByteArray> seen;
    for (int i = 0; i < total; ++i) {
        const QByteArray& line = lines[size_t(i)];
        const int number = i + 1;
        if (line == quotes::Terminator) {
            terminators << number;
            if (!firstTerminator)
                firstTerminator = number;
            continue;
        }
        ++showable;
        if (seen.contains(line))
            duplicates << number;
        else
            seen.insert(line);
        if (line.isEmpty())
            empty << number;
        if (!isAscii(line) && !platform::isValidUtf8(line))
            windows1252 << number;
        if (columnsOf(readingPage().decode(line)) > LongWrap)
            long78 << number;
    }

    out << "Library: " << library << "\n";
    out << "Lines: " << total
        << "; quotes a random pick can show (lines other than -.-): " << showable << "\n";
    if (total == 0)
        out << "The library is empty: Frasalinda stops at start-up with an error.\n";
    if (total > MaxLines)
        out << "Lines past " << MaxLines << ": " << total - MaxLines
            << " (Frasalinda stops with an error on a library this long)\n";
    out << "Duplicates (the same bytes as an earlier line, shown as one quote): "
        << duplicates.size();
    if (!duplicates.isEmpty())
        out << " (lines " << lineList(duplicates) << ")";
    out << "\n";
    if (!empty.isEmpty())
        out << "Empty lines (an empty quote): " << empty.size() << " (lines " << lineList(empty)
            << ")\n";
    out << "Lines read as Windows-1252 (not UTF-8): " << windows1252.size();
    if (!windows1252.isEmpty())
        out << " (lines " << lineList(windows1252) << ")";
    out << "\n";
    out << "Lines longer than " << LongWrap << " columns: " << long78.size();
    if (!long78.isEmpty())
        out << " (lines " << lineList(long78) << ")";
    out << "\n";
    if (!firstTerminator) {
        out << "No -.- line: Siguiente steps through every line (fine).\n";
    } else if (firstTerminator == total) {
        out << "-.- on the last line (" << firstTerminator
            << "): Siguiente steps through every line before it.\n";
    } else {
        const int after = total - firstTerminator - (int(terminators.size()) - 1);
        out << "-.- at line " << firstTerminator << " of " << total
            << ": Siguiente steps through lines 1 to " << firstTerminator - 1 << " only; the "
            << after << " quotes after it (lines " << firstTerminator + 1 << " to " << total
            << ") come only as random quotes.\n";
    }
    return 0;
}

} // namespace

QString joinEntry(const QStringList& lines) {
    const QString text = lines.join(QLatin1Char(' '));
    QString joined;
    joined.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        if (isBlank(c)) {
            blank = true;
            continue;
        }
        if (blank && !joined.isEmpty())
            joined += QLatin1Char(' ');
        blank = false;
        joined += c;
    }
    return joined;
}

int columnsOf(const QString& quote) {
    int columns = 0;
    for (qsizetype i = 0; i < quote.size(); ++i)
        if (!quote[i].isLowSurrogate())
            ++columns;
    return columns;
}

Source readSource(const std::vector<QByteArray>& lines) {
    Source source;
    for (const QByteArray& line : lines)
        if (line == "%")
            source.fortune = true;
    const auto add = [&source](const QStringList& entry) {
        const QString quote = joinEntry(entry);
        if (quote.isEmpty() || quote == QLatin1String(quotes::Terminator))
            ++source.dropped;
        else
            source.quotes << quote;
    };
    QStringList entry;
    for (const QByteArray& line : lines) {
        if (!source.fortune) {
            add({readingPage().decode(line)});
        } else if (line == "%") {
            add(entry);
            entry.clear();
        } else {
            entry << readingPage().decode(line);
        }
    }
    // The last entry of a fortune file, when no "%" closes it.
    if (source.fortune && !entry.isEmpty())
        add(entry);
    return source;
}

int run(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    QString problem;
    const std::optional<Options> options = parse(arguments, &problem);
    if (!options) {
        err << "frasalinda-launcher: " << problem << "\n";
        return 1;
    }
    if (options->command == QStringLiteral("--library-from"))
        return libraryFrom(*options, out, err);
    return checkLibrary(*options, out, err);
}

} // namespace library
