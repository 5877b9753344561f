// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Integer.h"
#include "quotes/CycleStore.h"
#include "quotes/PickCycle.h"

#include <QString>

#include <optional>

namespace quotes {

// The quote library as the program reads it, with a window or without, so
// that both read it alike: every call opens the file on channel #1 and closes
// it again, and a failure is the run-time error it raised, which the caller's
// error trap reports its own way. The pick cycle lives here and goes from run
// to run through the state file.
class LibraryReader {
public:
    // What a random pick leaves to show.
    struct Drawn {
        // The library has lost lines since it was counted: nothing was
        // picked, and the next quote of the stepping list is shown instead.
        bool libraryShrank = false;
        // The picked quote; empty when the library holds terminators only.
        QString quote;
    };

    // At start-up, before the first count: the cycle goes on where the last
    // run in this data folder left it, and is kept there after every pick.
    void keepCycleFor(const QString& dataFolder);

    // The library counted into lines (0 until it has been read to its end).
    void count(const QString& path, platform::Integer& lines);
    // What start-up and the timer do: a count, then a random pick.
    Drawn countAndPick(const QString& path, platform::Integer& lines, platform::Integer& lastPick);
    // A random pick among the lines of the last count; lastPick becomes the
    // picked line's number.
    Drawn pickRandom(const QString& path, platform::Integer lines, platform::Integer& lastPick);
    // The next quote of the stepping list, as quotes::stepNext gives it.
    std::optional<QString> stepNext(const QString& path, platform::Integer& position);

private:
    PickCycle cycle_;
    std::optional<CycleStore> store_;
};

} // namespace quotes
