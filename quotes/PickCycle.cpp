#include "quotes/PickCycle.h"

#include <QHash>

namespace quotes {

std::uint64_t PickCycle::hashOf(const QByteArray& text) {
    // A fixed seed: the same text hashes alike for the whole run.
    return qHash(text, size_t(0x9e3779b97f4a7c15ull));
}

void PickCycle::startCount() {
    showable_ = 0;
    fresh_.clear();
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
    if (!lineShown_[index])
        fresh_.push_back(showable_);
    if (hasLast_ && hash == last_)
        sameAsLast_.push_back(showable_);
}

int PickCycle::choices() const {
    if (!cycleIsOver())
        return static_cast<int>(fresh_.size());
    const int others = showable_ - static_cast<int>(sameAsLast_.size());
    return others > 0 ? others : showable_;
}

int PickCycle::lineOf(int choice) const {
    if (!cycleIsOver())
        return fresh_.at(static_cast<size_t>(choice));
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
        lineShown_.assign(lineShown_.size(), false);
    }
    shownTexts_.insert(hash);
    for (size_t i = 0; i < lineHashes_.size(); ++i)
        if (lineHashes_[i] == hash)
            lineShown_[i] = true;
    last_ = hash;
    hasLast_ = true;
}

} // namespace quotes
