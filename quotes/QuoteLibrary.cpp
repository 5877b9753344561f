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

std::optional<QString> stepNext(platform::TextChannel& library, Integer& position) {
    // A library that grew past the countable size after start-up wraps here
    // rather than overflowing the position.
    const int target = position.value() + 1;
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
            position = target;
            return quoteText(line);
        }
    }
    if (!listHasLines) {
        position = 0;
        return std::nullopt;
    }
    position = 1;
    return quoteText(firstLine);
}

RandomPick pickRandom(platform::TextChannel& library, Integer quoteCount, Integer& lastPick,
                      platform::RandomSource& random) {
    if (quoteCount <= 0)
        return {Pick::NothingToShow, {}};
    Integer pick;
    do {
        random.reseed();
        const double r = random.draw();
        pick = Integer(static_cast<long long>(std::floor(quoteCount.value() * r)) + 1);
    } while (quoteCount >= 2 && pick == lastPick);
    lastPick = pick;

    Integer seen = 0;
    while (!library.atEnd()) {
        const QByteArray& line = library.readLineBytes();
        if (line == Terminator)
            continue;
        ++seen;
        if (seen == pick)
            return {Pick::Shown, quoteText(line)};
    }
    return {Pick::LibraryShrank, {}};
}

} // namespace quotes
