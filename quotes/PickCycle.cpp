// SPDX-License-Identifier: GPL-3.0-or-later
#include "quotes/PickCycle.h"

#include <QHash>

namespace quotes {

std::uint64_t PickCycle::hashOf(const QByteArray& text) {
    // A fixed seed: the same text hashes alike for the whole run.
    return qHashBits(text.constData(), size_t(text.size()), size_t(0x9e3779b97f4a7c15ull));
}

void PickCycle::startCount() {
    showable_ = 0;
    fresh_ = 0;
    sameAsLast_.clear();
}

void PickCycle::see(const QByteArray& line) {
    const std::uint64_t hash = hashOf(line);
    const auto index = static_cast<size_t>(showable_++);
    if (index == lineHashes_.size()) {
        lineHashes_.push_back(hash);
        lineShown_.push_back(shownTexts_.contains(hash));
    } else if (lineHashes_[index] != hash) {
        lineHashes_[index] = hash;
        lineShown_[index] = shownTexts_.contains(hash);
    }
    fresh_ += !lineShown_[index];
    if (hasLast_ && hash == last_)
        sameAsLast_.push_back(showable_);
}

int PickCycle::choices() const {
    if (!cycleIsOver())
        return fresh_;
    const int others = showable_ - static_cast<int>(sameAsLast_.size());
    return others > 0 ? others : showable_;
}

int PickCycle::lineOf(int choice) const {
    if (!cycleIsOver()) {
        // Once a pick: cheaper than listing the fresh lines at every count.
        for (int line = 0; line < showable_; ++line)
            if (!lineShown_[static_cast<size_t>(line)] && choice-- == 0)
                return line + 1;
        return showable_; // not reached while choice < fresh_
    }
    const int others = showable_ - static_cast<int>(sameAsLast_.size());
    if (others <= 0)
        return choice + 1; // one text in the whole library: it may come again
    // The choice-th line that does not hold the last text: step over those
    // that do (few, and in order).
    int line = choice + 1;
    for (const int same : sameAsLast_) {
        if (same > line)
            break;
        ++line;
    }
    return line;
}

void PickCycle::shown(const QByteArray& text) {
    const std::uint64_t hash = hashOf(text);
    // Every entry, also those past the end of a library that has shrunk, keeps
    // telling whether its text was shown: it may be counted again.
    if (cycleIsOver()) {
        shownTexts_.clear();
        lineShown_.assign(lineShown_.size(), 0);
    }
    shownTexts_.insert(hash);
    for (size_t i = 0; i < lineHashes_.size(); ++i)
        if (lineHashes_[i] == hash)
            lineShown_[i] = 1;
    last_ = hash;
    hasLast_ = true;
}

} // namespace quotes
