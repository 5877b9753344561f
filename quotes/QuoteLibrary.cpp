// SPDX-License-Identifier: GPL-3.0-or-later
#include "quotes/QuoteLibrary.h"

#include "platform/RandomSource.h"
#include "platform/TextChannel.h"
#include "quotes/PickCycle.h"

#include <algorithm>
#include <cmath>

using platform::Integer;

namespace quotes {

namespace {

// A quote is one line of firma.txt, and the quote box's text is what is
// written: every character at which the box starts a new line is shown and
// written as a space. Besides the line and paragraph separators, Qt's text
// document breaks a block at its frame marks U+FDD0 and U+FDD1 (noncharacters,
// which a library line may hold all the same).
QString quoteText(QByteArrayView line) {
    QString text = platform::TextChannel::lineText(line);
    for (QChar& character : text) {
        switch (character.unicode()) {
        case QChar::LineSeparator:
        case QChar::ParagraphSeparator:
        case 0xFDD0:
        case 0xFDD1:
            character = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return text;
}

Integer count(platform::TextChannel& library, PickCycle* cycle) {
    Integer lines = 0;
    Integer showable = 0;
    if (cycle)
        cycle->startCount();
    // The first read comes before any end test, so an empty file fails on it.
    do {
        const QByteArray& line = library.readLineBytes();
        ++lines;
        if (line != Terminator) {
            ++showable;
            if (cycle)
                cycle->see(line);
        }
    } while (!library.atEnd());
    return showable;
}

} // namespace

Integer countQuotes(platform::TextChannel& library) {
    return count(library, nullptr);
}

Integer countQuotes(platform::TextChannel& library, PickCycle& cycle) {
    return count(library, &cycle);
}

std::optional<QString> stepNext(platform::TextChannel& library, Integer& position) {
    // After line 32767, the last a position can hold, the list starts again
    // at line 1 like every other wrap (the library may have grown since it was counted).
    const int target = position < 32767 ? position.value() + 1 : 1;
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
                      platform::RandomSource& random, PickCycle& cycle) {
    const int choices = cycle.choices();
    if (quoteCount <= 0 || choices <= 0)
        return {Pick::NothingToShow, {}};
    random.reseed();
    const double r = random.draw();
    // A draw below 1 names a choice below choices; the bound only matters to a
    // source that breaks that promise.
    const int choice = std::clamp(static_cast<int>(std::floor(choices * r)), 0, choices - 1);
    const Integer pick = cycle.lineOf(choice);
    lastPick = pick;

    Integer seen = 0;
    while (!library.atEnd()) {
        const QByteArray& line = library.readLineBytes();
        if (line == Terminator)
            continue;
        ++seen;
        if (seen == pick) {
            QString quote = quoteText(line);
            cycle.shown(line);
            return {Pick::Shown, std::move(quote)};
        }
    }
    return {Pick::LibraryShrank, {}};
}

} // namespace quotes
