// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

namespace quotes {

// What the random picks of this run have shown, so that every quote comes once
// before any comes again. A pick draws among the showable lines whose text the
// current cycle has not shown; when none is left a new cycle begins, and its
// first pick is not the text shown last unless the library holds no other.
// Identical lines count once, and a line added or removed between picks simply
// is or is not there at the next count. What a later run needs to go on with
// the cycle is its memory(), which CycleStore keeps in the state folder.
//
// Texts are told apart by a 64-bit hash of their bytes. The count runs over the
// whole library before every pick, so it must stay close to the cost of the
// read: a line whose hash is the one its place held at the previous count
// keeps the state it had, and only lines that changed are looked up.
class PickCycle {
public:
    // The count that comes before every pick: startCount(), then see() for
    // every showable line, in file order.
    void startCount();
    void see(const QByteArray& line);

    // How many lines the next pick chooses among: 0 only when the count found
    // no showable line.
    int choices() const;
    // The showable line (1 for the first) that choice number 0..choices()-1 names.
    int lineOf(int choice) const;

    // The text a pick showed. A pick made when the count found every text
    // shown begins the new cycle with it.
    void shown(const QByteArray& text);

    // What a cycle has shown, as a later run takes it up: the hashes of the
    // texts shown (sorted, each once) and of the one shown last.
    struct Memory {
        std::vector<std::uint64_t> shown;
        std::optional<std::uint64_t> last;
        bool operator==(const Memory&) const = default;
    };
    // At most this many texts: a library's worth.
    static constexpr int MaxRemembered = 32767;
    Memory memory() const;
    // Goes on with a cycle another run left; before the first count.
    void restore(const Memory& memory);

    // The same bytes hash alike on every machine and in every version, since
    // the hashes outlive the run.
    static std::uint64_t hashOf(QByteArrayView text);

private:
    bool cycleIsOver() const { return fresh_ == 0; }

    bool wasShown(std::uint64_t hash) const;

    // Sorted, each once: what a later run reads back is this very list, and
    // it is looked up only for lines that changed since the last count.
    std::vector<std::uint64_t> shownTexts_;
    std::uint64_t last_ = 0;
    bool hasLast_ = false;
    // One entry per showable line counted so far, kept from count to count:
    // its text's hash, and whether this cycle has shown that text.
    std::vector<std::uint64_t> lineHashes_;
    std::vector<unsigned char> lineShown_;
    int showable_ = 0;
    int fresh_ = 0;               // how many lines hold a text this cycle has not shown
    std::vector<int> sameAsLast_; // lines that hold the text shown last, in order
};

} // namespace quotes
