// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Integer.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace platform {
class RandomSource;
class TextChannel;
} // namespace platform

namespace quotes {
class PickCycle;
} // namespace quotes

// Reading the quote library: one quote per line, and a line that is exactly
// "-.-" ends the list that Siguiente steps through. Each function reads an
// open library from its first line as far as it needs; nothing of the file
// is kept between calls but the values the caller passes in.
namespace quotes {

inline const QString LibraryFileName = QStringLiteral("\\biblio.vlr");
// The same three characters in every code page the files may use, so lines
// are told apart from it before they are decoded.
inline constexpr QByteArrayView Terminator = "-.-";

// Reads every line. Returns how many lines a random pick may show (every line
// but the terminators). An empty library is error 62, more than 32767 lines error 6.
platform::Integer countQuotes(platform::TextChannel& library);
// The same count, which also tells the cycle what the next pick may choose.
platform::Integer countQuotes(platform::TextChannel& library, PickCycle& cycle);

// The next quote of the stepping list: the lines before the first terminator,
// or all of them. position is the line the last step showed (0 before any) and
// becomes the line this step shows; after the last line of the list the step
// wraps to line 1 in the same call. Nothing, with position back at 0, only
// when the list is empty.
std::optional<QString> stepNext(platform::TextChannel& library, platform::Integer& position);

enum class Pick {
    Shown,         // the quote is the picked one
    NothingToShow, // the library holds terminators only
    LibraryShrank, // the file has fewer quotes than when it was counted
};

struct RandomPick {
    Pick outcome;
    QString quote; // empty unless Shown
};

// A random quote, one draw after a reseed, each of the cycle's choices equally
// likely; the cycle must have been counted on the same library just before.
// lastPick becomes the picked line's number among the quoteCount showable ones.
RandomPick pickRandom(platform::TextChannel& library, platform::Integer quoteCount,
                      platform::Integer& lastPick, platform::RandomSource& random,
                      PickCycle& cycle);

} // namespace quotes
