#include "quotes/QuoteLibrary.h"

#include "platform/RandomSource.h"
#include "platform/TextChannel.h"

#include <cmath>

using platform::Integer;

namespace quotes {

namespace {

// A quote is one line of firma.txt: line and paragraph separators inside it
// are shown and written as spaces.
QString quoteText(QByteArrayView line) {
    QString text = platform::TextChannel::lineText(line);
    text.replace(QChar::LineSeparator, QLatin1Char(' '));
    text.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
    return text;
}

} // namespace

Integer countQuotes(platform::TextChannel& library) {
    Integer lines = 0;
    Integer showable = 0;
    // The first read comes before any end test, so an empty file fails on it.
    do {
        const QByteArray& line = library.readLineBytes();
        ++lines;
        if (line != Terminator)
            ++showable;
    } while (!library.atEnd());
    return showable;
}

bool stepNext(platform::TextChannel& library, Integer& posicion, QString& cita_real) {
    // A library that grew past the countable size after start-up wraps here
    // rather than overflowing the position.
    const int target = posicion.value() + 1;
    QByteArray firstLine;
    bool listHasLines = false;
    int lineNumber = 0;
    while (target <= 32767 && !library.atEnd()) {
        const QByteArray& line = library.readLineBytes();
        ++lineNumber;
        if (line == Terminator)
            break;
        if (lineNumber == 1) {
            firstLine = line;
            listHasLines = true;
        }
        if (lineNumber == target) {
            cita_real = quoteText(line);
            posicion = target;
            return true;
        }
    }
    if (!listHasLines) {
        posicion = 0;
        return false;
    }
    cita_real = quoteText(firstLine);
    posicion = 1;
    return true;
}

Pick pickRandom(platform::TextChannel& library, Integer lineas, Integer& mismo, QString& cita_real,
                platform::RandomSource& random) {
    if (lineas <= 0)
        return Pick::NothingToShow;
    Integer pick;
    do {
        random.reseed();
        const double r = random.draw();
        pick = Integer(static_cast<long long>(std::floor(lineas.value() * r)) + 1);
    } while (lineas >= 2 && pick == mismo);
    mismo = pick;

    Integer seen = 0;
    while (!library.atEnd()) {
        const QByteArray& line = library.readLineBytes();
        if (line == Terminator)
            continue;
        ++seen;
        if (seen == pick) {
            cita_real = quoteText(line);
            return Pick::Shown;
        }
    }
    return Pick::LibraryShrank;
}

} // namespace quotes
