// SPDX-License-Identifier: GPL-3.0-or-later
#include "quotes/LibraryReader.h"

#include "platform/RandomSource.h"
#include "platform/TextChannel.h"
#include "quotes/QuoteLibrary.h"

using platform::Integer;
using platform::TextChannel;

namespace quotes {

// The store is kept even when restore finds no usable file; the cycle then starts fresh, and the
// next shown pick writes the file.
void LibraryReader::keepCycleFor(const QString& dataFolder) {
    store_.emplace(dataFolder);
    store_->restore(cycle_);
}

void LibraryReader::count(const QString& path, Integer& lines) {
    // Set before the channel opens, so lines stays 0 if the open or the read raises an error.
    lines = 0;
    TextChannel library(1, path, TextChannel::Mode::Input);
    lines = countQuotes(library, cycle_);
    library.close();
}

// The count refreshes the cycle that pickRandom's choices come from.
LibraryReader::Drawn LibraryReader::countAndPick(const QString& path, Integer& lines,
                                                 Integer& lastPick) {
    count(path, lines);
    return pickRandom(path, lines, lastPick);
}

LibraryReader::Drawn LibraryReader::pickRandom(const QString& path, Integer lines,
                                               Integer& lastPick) {
    TextChannel library(1, path, TextChannel::Mode::Input);
    RandomPick pick =
        quotes::pickRandom(library, lines, lastPick, platform::randomSource(), cycle_);
    // The file is saved only after a quote was shown. NothingToShow and LibraryShrank leave the
    // cycle unchanged, so they write nothing.
    if (pick.outcome == Pick::Shown && store_)
        store_->save(cycle_);
    library.close();
    // With only terminators left the quote is empty, as at a start-up on such a library.
    return {pick.outcome == Pick::LibraryShrank, std::move(pick.quote)};
}

std::optional<QString> LibraryReader::stepNext(const QString& path, Integer& position) {
    TextChannel library(1, path, TextChannel::Mode::Input);
    std::optional<QString> next = quotes::stepNext(library, position);
    library.close();
    return next;
}

} // namespace quotes
