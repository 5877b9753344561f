// SPDX-License-Identifier: GPL-3.0-or-later
#include "quotes/PickCycle.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace quotes {

namespace {

constexpr std::uint64_t K1 = 0x9e3779b97f4a7c15ull;
constexpr std::uint64_t K2 = 0xc2b2ae3d27d4eb4full;

std::uint64_t mix(std::uint64_t hash, std::uint64_t word) {
    hash ^= word * K1;
    return ((hash << 29) | (hash >> 35)) * K2;
}

} // namespace

std::uint64_t PickCycle::hashOf(QByteArrayView text) {
    // Eight bytes a step, read as little-endian whatever the machine; qHash
    // promises neither the same value on another machine nor in another Qt.
    const char* bytes = text.data();
    qsizetype left = text.size();
    // The length is a word of its own: folded into the seed, it cancelled
    // against a short tail ("" and "\x01" hashed alike).
    std::uint64_t hash = mix(K2, static_cast<std::uint64_t>(left));
    for (; left >= 8; bytes += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        hash = mix(hash, qFromLittleEndian(word));
    }
    std::uint64_t tail = 0;
    for (qsizetype i = 0; i < left; ++i)
        tail |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    hash = mix(hash, tail);
    // MurmurHash3's finaliser: every input bit reaches every output bit.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    return hash;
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
        lineShown_.push_back(wasShown(hash));
    } else if (lineHashes_[index] != hash) {
        lineHashes_[index] = hash;
        lineShown_[index] = wasShown(hash);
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
    const auto place = std::lower_bound(shownTexts_.begin(), shownTexts_.end(), hash);
    if (place == shownTexts_.end() || *place != hash)
        shownTexts_.insert(place, hash);
    for (size_t i = 0; i < lineHashes_.size(); ++i)
        if (lineHashes_[i] == hash)
            lineShown_[i] = 1;
    last_ = hash;
    hasLast_ = true;
}

bool PickCycle::wasShown(std::uint64_t hash) const {
    return std::binary_search(shownTexts_.begin(), shownTexts_.end(), hash);
}

PickCycle::Memory PickCycle::memory() const {
    Memory memory;
    if (hasLast_)
        memory.last = last_;
    if (shownTexts_.size() <= size_t(MaxRemembered)) {
        memory.shown = shownTexts_;
        return memory;
    }
    // Only after heavy edits within one cycle: what the last count found
    // stays, removed texts are forgotten.
    for (size_t i = 0; i < size_t(showable_); ++i)
        if (lineShown_[i])
            memory.shown.push_back(lineHashes_[i]);
    std::sort(memory.shown.begin(), memory.shown.end());
    memory.shown.erase(std::unique(memory.shown.begin(), memory.shown.end()), memory.shown.end());
    return memory;
}

void PickCycle::restore(const Memory& memory) {
    shownTexts_ = memory.shown;
    if (!std::is_sorted(shownTexts_.begin(), shownTexts_.end()))
        std::sort(shownTexts_.begin(), shownTexts_.end());
    shownTexts_.erase(std::unique(shownTexts_.begin(), shownTexts_.end()), shownTexts_.end());
    hasLast_ = memory.last.has_value();
    last_ = memory.last.value_or(0);
    lineHashes_.clear();
    lineShown_.clear();
    showable_ = 0;
    fresh_ = 0;
    sameAsLast_.clear();
}

} // namespace quotes
