// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/LibraryTool.h"

#include "library/FileFailure.h"
#include "library/ImportGuard.h"
#include "library/LibraryFiles.h"
#include "library/LineReader.h"
#include "library/MadeFolders.h"
#include "platform/CodePage.h"
#include "platform/FileReplacement.h"
#include "platform/InputFile.h"
#include "platform/RuntimeError.h"
#include "platform/Utf8.h"
#include "quotes/QuoteLibrary.h"

#include <QCryptographicHash>
#include <QMap>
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
// The longest quote an import takes and the most its library may hold. They
// bound the memory a run takes whatever it is given, far above any quote
// a signature could carry.
constexpr qsizetype LongestQuote = 64 * 1024;
constexpr qsizetype LargestLibrary = 16 * 1024 * 1024;
// How much of a library line the check looks at: past it, a line only counts
// as long.
constexpr qsizetype CheckedLine = 1024 * 1024;
// How much of the new library goes to the disk at a time.
constexpr qsizetype WriteSize = 64 * 1024;

const QByteArray LibraryName = QByteArrayLiteral("biblio.vlr");

// The program's reading: UTF-8 when the line is valid UTF-8, else Windows-1252,
// whatever code page the program itself is set to write.
const platform::CodePage& readingPage() {
    static const platform::CodePage page(platform::CodePage::Kind::Utf8);
    return page;
}

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\v') ||
           c == QLatin1Char('\f') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// C0 and C1 controls and DEL, but the blanks a quote's words may be parted by.
bool isControl(char32_t c) {
    if (c == U'\t' || c == U'\v' || c == U'\f')
        return false;
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

// A line that parts the entries of a fortune file: "%", blanks after it allowed.
bool isSeparator(QByteArrayView line) {
    if (!line.startsWith('%'))
        return false;
    for (const char c : line.sliced(1))
        if (c != ' ' && c != '\t')
            return false;
    return true;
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

QString shown(const QByteArray& path) {
    return platform::escapedUtf8(path);
}

QByteArray inFolder(const QByteArray& folder, const QByteArray& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// A finding of the check: how many lines, and the numbers of the first few.
struct Finding {
    int count = 0;
    QList<int> first;
    void add(int number) {
        ++count;
        if (first.size() < Listed)
            first << number;
    }
    QString lines() const {
        QStringList numbers;
        for (const int number : first)
            numbers << QString::number(number);
        if (count > first.size())
            numbers << QStringLiteral("...");
        return numbers.join(QStringLiteral(", "));
    }
};

QString names(const QMap<QString, int>& counts) {
    QStringList parts;
    for (auto i = counts.cbegin(); i != counts.cend(); ++i)
        parts << QStringLiteral("%1 %2").arg(i.key()).arg(i.value());
    return parts.join(QStringLiteral(", "));
}

struct Options {
    QByteArray data;
    QByteArray command;
    QList<QByteArray> files;
    bool force = false;
};

std::optional<Options> parse(const QList<QByteArray>& arguments, QString* problem) {
    Options options;
    if (arguments.size() < 2 || arguments[0] != "--data") {
        *problem = QStringLiteral("usage: frasalinda-library --data FOLDER "
                                  "(--library-from [--force] FILE... | --check-library)");
        return std::nullopt;
    }
    options.data = arguments[1];
    const QList<QByteArray> rest = arguments.mid(2);
    if (rest.isEmpty()) {
        *problem = QStringLiteral("nothing to do: --library-from FILE... or --check-library");
        return std::nullopt;
    }
    options.command = rest[0];
    bool filesOnly = false;
    for (const QByteArray& argument : rest.mid(1)) {
        if (!filesOnly && argument == "--")
            filesOnly = true;
        else if (!filesOnly && argument == "--force")
            options.force = true;
        else if (!filesOnly && argument.startsWith("--")) {
            *problem =
                QStringLiteral("%1 does not take %2").arg(shown(options.command), shown(argument));
            return std::nullopt;
        } else
            options.files << argument;
    }
    if (options.command == "--library-from") {
        if (options.files.isEmpty()) {
            *problem = QStringLiteral("--library-from needs at least one file of quotes; "
                                      "nothing written");
            return std::nullopt;
        }
    } else if (options.command == "--check-library") {
        if (!options.files.isEmpty() || options.force) {
            *problem = QStringLiteral("--check-library takes no other argument");
            return std::nullopt;
        }
    } else {
        *problem = QStringLiteral("unknown command %1").arg(shown(options.command));
        return std::nullopt;
    }
    return options;
}

// Why a path cannot be read as a file, or nothing.
std::optional<QString> notAFile(const QByteArray& path, const QString& folderIs) {
    switch (LibraryFiles::stateOf(path).kind) {
    case LibraryFiles::Kind::Missing:
        return QStringLiteral("%1: no such file").arg(shown(path));
    case LibraryFiles::Kind::Folder:
        return QStringLiteral("%1 is a folder, %2").arg(shown(path), folderIs);
    case LibraryFiles::Kind::Other:
        return QStringLiteral("%1 is not a regular file").arg(shown(path));
    case LibraryFiles::Kind::File:
        break;
    }
    return std::nullopt;
}

// An import stopped by what its input holds; the message says why.
struct Refused {
    QString message;
};

// The quotes gathered so far, each kept as the bytes it is written as (one
// copy: the set shares the list's bytes).
struct Gathered {
    QList<QByteArray> quotes;
    QSet<QByteArray> seen;
    qsizetype bytes = 0;
    int duplicates = 0;
    int dropped = 0;
    int overstrikes = 0;
    QMap<QString, int> controls;

    void add(const QStringList& lines, const QByteArray& file, qsizetype line) {
        const QString quote = joinEntry(lines);
        if (quote.isEmpty() || quote == QLatin1String(quotes::Terminator)) {
            ++dropped;
            return;
        }
        QByteArray written = quote.toUtf8();
        if (seen.contains(written)) {
            ++duplicates;
            return;
        }
        if (quotes.size() == MaxLines)
            throw Refused{QStringLiteral("the files hold at least %1 different quotes (the "
                                         "%1th at line %2 of %3), and a library holds at most "
                                         "%4 lines; nothing written (split the files, or leave "
                                         "some out)")
                              .arg(MaxLines + 1)
                              .arg(line)
                              .arg(shown(file))
                              .arg(MaxLines)};
        bytes += written.size() + 2;
        if (bytes > LargestLibrary)
            throw Refused{QStringLiteral("the quotes come to more than %1 MiB by line %2 of %3, "
                                         "more than a library should hold; nothing written "
                                         "(split the files, or leave some out)")
                              .arg(LargestLibrary / (1024 * 1024))
                              .arg(line)
                              .arg(shown(file))};
        // toUtf8() leaves room for three bytes a character; a kept quote holds
        // only its own.
        written.squeeze();
        seen.insert(written);
        quotes << written;
    }
};

// A line or entry that cannot be a quote, and a NUL byte, stop the import as
// soon as they are read.
void screen(const LineReader& reader, const QByteArray& line, const QByteArray& file) {
    if (line.contains('\0'))
        throw Refused{QStringLiteral("%1 is not a text file (it holds NUL bytes, the first on "
                                     "line %2); nothing written")
                          .arg(shown(file))
                          .arg(reader.number())};
    if (reader.cut())
        throw Refused{QStringLiteral("%1: line %2 is longer than %3 bytes, too long for a "
                                     "quote; nothing written")
                          .arg(shown(file))
                          .arg(reader.number())
                          .arg(LongestQuote)};
}

// One pass over a file, so that whatever stops the import stops it where it
// is read. Until a separator line turns up the file may be either kind: its
// first lines are held until they pass the longest quote, and from there on
// it is a file of one quote a line (a separator after that is refused, since
// the entry before it could be no quote).
void gather(const QByteArray& file, Gathered& gathered) {
    enum class Kind { Undecided, Plain, Fortune };
    Kind kind = Kind::Undecided;
    LineReader reader(file, LongestQuote);
    QByteArray line;
    QStringList entry;
    qsizetype entryBytes = 0;
    qsizetype entryStart = 1;
    const auto text = [&gathered](const QByteArray& bytes) {
        return plainText(readingPage().decode(bytes), &gathered.overstrikes, &gathered.controls);
    };
    const auto addEachLine = [&] {
        for (qsizetype i = 0; i < entry.size(); ++i)
            gathered.add({entry[i]}, file, entryStart + i);
        entry.clear();
        entryBytes = 0;
    };
    while (reader.next(line)) {
        screen(reader, line, file);
        const qsizetype number = reader.number();
        if (kind == Kind::Plain) {
            if (isSeparator(line))
                throw Refused{QStringLiteral("%1: line %2 parts fortune entries, but the lines "
                                             "before the first such line come to more than %3 "
                                             "bytes, too long for a quote; nothing written")
                                  .arg(shown(file))
                                  .arg(number)
                                  .arg(LongestQuote)};
            gathered.add({text(line)}, file, number);
        } else if (isSeparator(line)) {
            kind = Kind::Fortune;
            gathered.add(entry, file, entryStart);
            entry.clear();
            entryBytes = 0;
        } else {
            if (entry.isEmpty())
                entryStart = number;
            entryBytes += line.size() + 1;
            entry << text(line);
            if (entryBytes <= LongestQuote)
                continue;
            if (kind == Kind::Fortune)
                throw Refused{QStringLiteral("%1: the entry of lines %2 to %3 is longer than %4 "
                                             "bytes, too long for a quote; nothing written")
                                  .arg(shown(file))
                                  .arg(entryStart)
                                  .arg(number)
                                  .arg(LongestQuote)};
            kind = Kind::Plain;
            addEachLine();
        }
    }
    if (kind == Kind::Fortune) {
        // The last entry, when no "%" closes it.
        if (!entry.isEmpty())
            gathered.add(entry, file, entryStart);
    } else {
        addEachLine();
    }
}

// The library as it is, byte for byte and with its permission bits, written
// beside the backup; the backup takes it only when copy is placed.
void copyLibrary(const QByteArray& library, const QByteArray& backup,
                 std::optional<platform::FileReplacement>& copy) {
    const auto failed = [](FileFailure::Doing doing, const QByteArray& path, int number) {
        return FileFailure{doing, path, number};
    };
    int from = -1;
    try {
        from = platform::openInputFile(library);
    } catch (const platform::RuntimeError& error) {
        throw failed(FileFailure::Doing::Reading, library, error.number());
    }
    struct Closing {
        int fd;
        ~Closing() { platform::closeInputFile(fd); }
    } closing{from};
    try {
        copy.emplace(backup, platform::FileReplacement::Method::Replace, library);
    } catch (const platform::RuntimeError& error) {
        throw failed(FileFailure::Doing::Writing, backup, error.number());
    }
    QByteArray buffer(WriteSize, Qt::Uninitialized);
    for (;;) {
        qsizetype got = 0;
        try {
            got = platform::readInputFile(from, buffer.data(), buffer.size(), library);
        } catch (const platform::RuntimeError& error) {
            copy.reset();
            throw failed(FileFailure::Doing::Reading, library, error.number());
        }
        if (got == 0)
            break;
        try {
            copy->write(buffer.first(got));
        } catch (const platform::RuntimeError& error) {
            copy.reset();
            throw failed(FileFailure::Doing::Writing, backup, error.number());
        }
    }
}

int libraryFrom(const Options& options, QTextStream& out, QTextStream& err) {
    const QByteArray library = inFolder(options.data, LibraryName);
    const QByteArray backup = library + ".bak";
    const auto refuse = [&err](const QString& why) {
        err << "frasalinda-launcher: " << why << "\n";
        return 1;
    };

    // Root would leave the user a library and backup that are root's.
    if (const std::optional<QByteArray> user = otherUsersFolder(options.data))
        return refuse(QStringLiteral("the data folder %1 belongs to %2, and this runs as root: "
                                     "run it as that user (for example: sudo -u %2 "
                                     "frasalinda-launcher --library-from ...); nothing written")
                          .arg(shown(options.data), shown(*user)));

    // Where it would go is looked at first, and again under the lock, since
    // another import may have gone through meanwhile: a refusal costs no reading.
    bool hasLibrary = false;
    const auto refusal = [&]() -> std::optional<QString> {
        for (const QByteArray& path : {library, backup})
            if (const std::optional<QByteArray> target = linkOutOf(path, options.data))
                return QStringLiteral("%1 is a symbolic link to %2, outside the data folder; "
                                      "nothing written (put a file in its place)")
                    .arg(shown(path), shown(*target));
        const LibraryFiles::State libraryState = LibraryFiles::stateOf(library);
        hasLibrary = libraryState.kind == LibraryFiles::Kind::File;
        if (libraryState.kind == LibraryFiles::Kind::Folder ||
            libraryState.kind == LibraryFiles::Kind::Other)
            return QStringLiteral("%1 is not a regular file; nothing written").arg(shown(library));
        const LibraryFiles::State backupState = LibraryFiles::stateOf(backup);
        if (hasLibrary && (backupState.kind != LibraryFiles::Kind::Missing || backupState.link) &&
            !options.force)
            return QStringLiteral("%1 already exists; nothing written (--force replaces it "
                                  "with the current library)")
                .arg(shown(backup));
        if (hasLibrary && !libraryState.writable)
            return QStringLiteral("cannot write %1: it is read-only; nothing written (make "
                                  "it writable to replace it)")
                .arg(shown(library));
        return std::nullopt;
    };
    if (const std::optional<QString> why = refusal())
        return refuse(*why);

    // Every source is read before anything is written: one bad file, nothing written.
    Gathered gathered;
    for (const QByteArray& file : options.files) {
        if (const std::optional<QString> why =
                notAFile(file, QStringLiteral("not a file of quotes")))
            return refuse(*why + QStringLiteral("; nothing written"));
        try {
            gather(file, gathered);
        } catch (const Refused& refusal) {
            return refuse(refusal.message);
        } catch (const platform::RuntimeError& error) {
            return refuse(QStringLiteral("cannot read %1: %2; nothing written")
                              .arg(shown(file), describe(error.number())));
        }
    }
    if (gathered.quotes.isEmpty())
        return refuse(QStringLiteral("the files hold no quote; nothing written"));

    int over72 = 0;
    int over78 = 0;
    try {
        MadeFolders folders(options.data);
        const ImportLock lock(options.data, [&] {
            err << "frasalinda-launcher: another import into " << shown(options.data)
                << " is under way; waiting for it to end\n";
            err.flush();
        });
        if (const std::optional<QString> why = refusal())
            return refuse(*why);
        // The new library is written beside the old one first; only once it is
        // whole does the old one become the backup and the new one take its place.
        // All or nothing, the old library kept as the backup: never written in place.
        platform::FileReplacement replacement(library, platform::FileReplacement::Method::Replace);
        QByteArray chunk;
        for (const QByteArray& quote : std::as_const(gathered.quotes)) {
            const int columns = columnsOf(QString::fromUtf8(quote));
            over72 += columns > UsualWrap;
            over78 += columns > LongWrap;
            chunk += quote + "\r\n";
            if (chunk.size() >= WriteSize) {
                replacement.write(chunk);
                chunk.resize(0);
            }
        }
        replacement.write(chunk);
        std::optional<platform::FileReplacement> copy;
        if (hasLibrary)
            copyLibrary(library, backup, copy);
        if (copy) {
            try {
                copy->place();
            } catch (const platform::RuntimeError& error) {
                throw FileFailure{FileFailure::Doing::Writing, backup, error.number()};
            }
        }
        replacement.commit();
        folders.keep();
    } catch (const platform::RuntimeError& error) {
        return refuse(QStringLiteral("cannot write %1: %2; nothing written")
                          .arg(shown(library), describe(error.number())));
    } catch (const FileFailure& failure) {
        return refuse(QStringLiteral("cannot %1 %2: %3; nothing written")
                          .arg(failure.doing == FileFailure::Doing::Reading
                                   ? QStringLiteral("read")
                                   : QStringLiteral("write"),
                               shown(failure.path), describe(failure.number)));
    }

    const qsizetype count = gathered.quotes.size();
    out << "Wrote " << count << (count == 1 ? " quote" : " quotes") << " to " << shown(library)
        << " (" << gathered.duplicates << " duplicates and " << gathered.dropped
        << " empty entries or bare -.- left out).\n";
    if (gathered.overstrikes > 0 || !gathered.controls.isEmpty()) {
        out << "Backspace overstrikes resolved: " << gathered.overstrikes
            << "; control characters dropped: ";
        int dropped = 0;
        for (const int n : std::as_const(gathered.controls))
            dropped += n;
        out << dropped;
        if (dropped > 0)
            out << " (" << names(gathered.controls) << ")";
        out << ".\n";
    }
    out << over72 << " are longer than " << UsualWrap << " columns and " << over78
        << " longer than " << LongWrap
        << ": a mail client may wrap them or send them as long lines.\n";
    if (hasLibrary)
        out << "The previous library is kept as " << shown(backup) << ".\n";
    out << "Frasalinda shows quotes from it from its next random quote on.\n";
    return 0;
}

int checkLibrary(const Options& options, QTextStream& out, QTextStream& err) {
    const QByteArray library = inFolder(options.data, LibraryName);
    if (const std::optional<QString> why =
            notAFile(library, QStringLiteral("not a file of quotes"))) {
        err << "frasalinda-launcher: " << *why << "\n";
        return 1;
    }

    int total = 0;
    int showable = 0;
    int firstTerminator = 0;
    int terminators = 0;
    Finding duplicates, windows1252, long78, empty, controlled;
    QMap<QString, int> controls;
    // Lines past the limit are never shown, so they need no comparing; a
    // digest a line keeps the memory small for long ones.
    QSet<QByteArray> seen;
    try {
        LineReader reader(library, CheckedLine);
        QByteArray line;
        while (reader.next(line)) {
            const int number = ++total;
            if (line == quotes::Terminator) {
                ++terminators;
                if (!firstTerminator)
                    firstTerminator = number;
                continue;
            }
            ++showable;
            if (number <= MaxLines) {
                const QByteArray digest =
                    QCryptographicHash::hash(line, QCryptographicHash::Sha256);
                if (seen.contains(digest))
                    duplicates.add(number);
                else
                    seen.insert(digest);
            }
            if (line.isEmpty())
                empty.add(number);
            if (readingPage().readsAsWindows1252(line))
                windows1252.add(number);
            const QString text = readingPage().decode(line);
            if (reader.cut() || columnsOf(text) > LongWrap)
                long78.add(number);
            bool control = false;
            for (const char32_t c : text.toUcs4())
                if (isControl(c)) {
                    control = true;
                    ++controls[controlName(c)];
                }
            if (control)
                controlled.add(number);
        }
    } catch (const platform::RuntimeError& error) {
        err << "frasalinda-launcher: cannot read " << shown(library) << ": "
            << describe(error.number()) << "\n";
        return 1;
    }

    out << "Library: " << shown(library) << "\n";
    out << "Lines: " << total
        << "; quotes a random pick can show (lines other than -.-): " << showable << "\n";
    if (total == 0)
        out << "The library is empty: Frasalinda stops at start-up with an error.\n";
    if (total > MaxLines)
        out << "Lines past " << MaxLines << ": " << total - MaxLines
            << " (Frasalinda stops with an error on a library this long)\n";
    out << "Duplicates (the same bytes as an earlier line, shown as one quote): "
        << duplicates.count;
    if (duplicates.count)
        out << " (lines " << duplicates.lines() << ")";
    out << "\n";
    if (empty.count)
        out << "Empty lines (an empty quote): " << empty.count << " (lines " << empty.lines()
            << ")\n";
    if (controlled.count)
        out << "Lines with control characters (a mail client shows them as garbage or not at "
               "all): "
            << controlled.count << " (lines " << controlled.lines() << "): " << names(controls)
            << "\n";
    out << "Lines read as Windows-1252 (not UTF-8): " << windows1252.count;
    if (windows1252.count)
        out << " (lines " << windows1252.lines() << ")";
    out << "\n";
    out << "Lines longer than " << LongWrap << " columns: " << long78.count;
    if (long78.count)
        out << " (lines " << long78.lines() << ")";
    out << "\n";
    if (!firstTerminator) {
        out << "No -.- line: Siguiente steps through every line (fine).\n";
    } else if (firstTerminator == total) {
        out << "-.- on the last line (" << firstTerminator
            << "): Siguiente steps through every line before it.\n";
    } else {
        const int after = total - firstTerminator - (terminators - 1);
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

QString controlName(char32_t c) {
    static const char* const c0[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                     "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                     "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                     "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    if (c < 0x20)
        return QLatin1String(c0[c]);
    if (c == 0x7F)
        return QStringLiteral("DEL");
    return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

QString plainText(const QString& line, int* overstrikes, QMap<QString, int>* dropped) {
    bool any = false;
    for (const QChar c : line)
        any = any || isControl(c.unicode());
    if (!any)
        return line;

    const QList<uint> characters = line.toUcs4();
    // First the controls go, backspaces aside; an escape sequence (ESC [
    // parameters, a final letter) goes whole, as it is no text.
    QList<char32_t> kept;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t c = characters[i];
        if (c == 0x1B) {
            ++(*dropped)[controlName(c)];
            if (i + 1 < characters.size() && characters[i + 1] == U'[') {
                i += 2;
                while (i < characters.size() && characters[i] >= 0x20 && characters[i] <= 0x3F)
                    ++i;
                if (!(i < characters.size() && characters[i] >= 0x40 && characters[i] <= 0x7E))
                    --i; // no final character: what follows is text
            }
            continue;
        }
        if (c == U'\b' || !isControl(c))
            kept << c;
        else
            ++(*dropped)[controlName(c)];
    }
    // Then each backspace steps back a column, and what is struck over it
    // stays; an underline struck with a letter, in either order, is the letter.
    QList<char32_t> shown;
    qsizetype column = 0;
    for (const char32_t c : std::as_const(kept)) {
        if (c == U'\b') {
            if (column > 0) {
                --column;
                ++*overstrikes;
            } else {
                ++(*dropped)[controlName(c)];
            }
            continue;
        }
        if (column < shown.size()) {
            if (c != U'_')
                shown[column] = c;
        } else {
            shown << c;
        }
        ++column;
    }
    return QString::fromUcs4(shown.constData(), shown.size());
}

int run(const QList<QByteArray>& arguments, QTextStream& out, QTextStream& err) {
    QString problem;
    const std::optional<Options> options = parse(arguments, &problem);
    if (!options) {
        err << "frasalinda-launcher: " << problem << "\n";
        return 1;
    }
    if (options->command == "--library-from")
        return libraryFrom(*options, out, err);
    return checkLibrary(*options, out, err);
}

} // namespace library
