#include "quotes/QuoteLibrary.h"

#include "platform/Services.h"
#include "platform/TextChannel.h"

#include <cmath>

using platform::Integer;

namespace quotes {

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
    // After line 32767 the step wraps to line 1, whether the list ends there
    // or the library grew past the countable size after start-up.
    const int target = posicion.value() < 32767 ? posicion.value() + 1 : 1;
    QByteArray firstLine;
    bool listHasLines = false;
    int lineNumber = 0;
    while (!library.atEnd()) {
        const QByteArray& line = library.readLineBytes();
        ++lineNumber;
        if (line == Terminator)
            break;
        if (lineNumber == 1) {
            firstLine = line;
            listHasLines = true;
        }
        if (lineNumber == target) {
            cita_real = platform::TextChannel::lineText(line);
            posicion = target;
            return true;
        }
    }
    if (!listHasLines) {
        posicion = 0;
        return false;
    }
    cita_real = platform::TextChannel::lineText(firstLine);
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
            cita_real = platform::TextChannel::lineText(line);
            return Pick::Shown;
        }
    }
    return Pick::LibraryShrank;
}

} // namespace quotes
