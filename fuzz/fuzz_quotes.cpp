// SPDX-License-Identifier: GPL-3.0-or-later
// Quote selection over any library: counting, random picks and steps, with
// the library changed between them as a user's editor may change it. Nothing
// may fail but with the error numbers the library's rules give (62 for an
// empty library, 6 for more than 32767 lines), and whatever is shown is a line
// of the file as it stands, never the terminator "-.-".
//
// Input: [settings][script length n][n script bytes][library bytes...]
//   settings bit 0: the code page (0 Windows-1252, 1 UTF-8);
//   settings bits 1-2: 3 repeats the library up to 64 KiB (more lines than
//   an Integer counts, for short lines), read with the usual read size;
//   settings bits 3-7: the input channel's read size, 1 to 31 (more where a
//   pass over the library would take more than 256 reads), 0 for the usual.
// Each script byte is one action, by its low two bits: 0 a step (Siguiente),
// 1 a random pick whose draws take two script bytes each, 2 a count, 3 the
// library cut to a share of its bytes given by the byte's high six bits.

#include "FuzzSupport.h"

#include "platform/RandomSource.h"
#include "platform/RuntimeError.h"
#include "platform/TextChannel.h"
#include "quotes/PickCycle.h"
#include "quotes/QuoteLibrary.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using platform::CodePage;
using platform::Integer;
using platform::RuntimeError;
using platform::TextChannel;

namespace {

class Script {
public:
    Script(const std::uint8_t* data, qsizetype size) : data_(data), size_(size) {}
    bool atEnd() const { return next_ >= size_; }
    std::uint8_t take() { return atEnd() ? 0 : data_[next_++]; }

private:
    const std::uint8_t* data_;
    qsizetype size_;
    qsizetype next_ = 0;
};

// Draws from the script while it lasts, then from a sequence that visits the
// whole range, so that a pick that must differ from the last one can.
class ScriptedRandom final : public platform::RandomSource {
public:
    explicit ScriptedRandom(Script& script) : script_(script) {}
    void reseed() override {}
    float draw() override {
        fuzz::check(++draws_ < 100000, "a random pick never settles");
        if (!script_.atEnd()) {
            const unsigned value = script_.take() | (unsigned(script_.take()) << 8);
            // The largest value below 1 as well, where rounding could reach 1.
            return value == 0xFFFF ? std::nextafter(1.0f, 0.0f) : float(value) / 65536.0f;
        }
        fallback_ = std::fmod(fallback_ + 0.6180339887, 1.0);
        return float(fallback_);
    }
    void startPick() { draws_ = 0; }

private:
    Script& script_;
    int draws_ = 0;
    double fallback_ = 0;
};

// Views into the file's bytes, valid until the file changes.
struct Library {
    fuzz::LineViews lines;
    qsizetype showable = 0;    // every line but the terminators
    qsizetype stepping = 0;    // the lines before the first terminator
    bool severalTexts = false; // whether two showable lines differ

    // The showable line a pick names, 1 for the first. Looked for only when
    // a pick is made: a list of them for every library cost more than the picks.
    QByteArrayView showableLine(qsizetype number) const {
        if (showable == lines.size())
            return lines[number - 1];
        for (const QByteArrayView line : lines)
            if (line != "-.-" && --number == 0)
                return line;
        return {};
    }
};

void readLibrary(const QByteArray& file, CodePage::Kind kind, Library& library) {
    library.lines.split(file, kind);
    library.showable = 0;
    library.stepping = 0;
    library.severalTexts = false;
    QByteArrayView first;
    bool terminated = false;
    for (const QByteArrayView line : library.lines) {
        const bool terminator = line == "-.-";
        terminated = terminated || terminator;
        if (!terminator) {
            if (library.showable++ == 0)
                first = line;
            else
                library.severalTexts = library.severalTexts || line != first;
        }
        library.stepping += !terminated;
    }
}

void checkShown(const QString& quote, QByteArrayView line, const char* what) {
    fuzz::check(quote != QLatin1String("-.-"), "the terminator was shown");
    // A quote is one line of firma.txt: whatever the quote box would break a
    // line at (line and paragraph separators, U+FDD0, U+FDD1) is a space.
    QString expected = CodePage::active().decode(line);
    for (const char16_t breaker : {u'\u2028', u'\u2029', u'\uFDD0', u'\uFDD1'})
        expected.replace(QChar(breaker), QLatin1Char(' '));
    fuzz::check(quote == expected, what, [&] { return fuzz::hex(line); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::uint8_t settings = data[0];
    const CodePage::Kind kind = fuzz::kindFromBit(settings);
    const bool repeated = (settings & 6) == 6;
    const int readSize = repeated ? 0 : settings >> 3;
    const qsizetype scriptSize = qMin<qsizetype>(data[1], qsizetype(size) - 2);
    Script script(data + 2, scriptSize);
    QByteArray file(reinterpret_cast<const char*>(data + 2 + scriptSize),
                    qsizetype(size) - 2 - scriptSize);
    if (repeated && !file.isEmpty()) {
        const QByteArray once = file;
        // Grown a copy at a time, the buffer would double past 128 KiB, which
        // the sanitizer's allocator maps and unmaps for every input.
        file.reserve(64 * 1024 + once.size());
        while (file.size() < 64 * 1024)
            file += once;
    }
    constexpr qsizetype MaxReadsAPass = 256;
    const qsizetype channelReadSize =
        fuzz::readSizeFor(std::uint8_t(readSize), file.size(), MaxReadsAPass);
    TextChannel::setReadSize(channelReadSize);
    fuzz::useKind(kind);
    const QString path = fuzz::scratchPath("biblio.vlr");
    fuzz::writeFile(path, file);
    // Kept from input to input for the room its list of lines keeps.
    static Library library;
    readLibrary(file, kind, library);

    // One input costs about what a start-up costs, which counts the largest
    // library and picks from it: each action is charged a pass over the
    // library as it stands, and the actions stop before the passes would pass
    // twice 64 KiB or the system calls of two passes with the most reads.
    // A pass's calls are its reads and four more (the open, the status, the
    // mark's read, the close): through a short library, those four are most
    // of what an action costs.
    constexpr qsizetype CallsAPass = 4;
    constexpr qsizetype BudgetBytes = 2 * 64 * 1024;
    constexpr qsizetype BudgetCalls = 2 * (MaxReadsAPass + CallsAPass);
    qsizetype bytesSpent = 0;
    qsizetype callsSpent = 0;
    const auto charge = [&] {
        const qsizetype calls = file.size() / channelReadSize + 1 + CallsAPass;
        if (bytesSpent + file.size() > BudgetBytes || callsSpent + calls > BudgetCalls)
            return false;
        bytesSpent += file.size();
        callsSpent += calls;
        return true;
    };
    int actionsLeft = 256;
    ScriptedRandom random(script);
    Integer lineas = 0;
    Integer mismo = 0;
    Integer posicion = 0;
    quotes::PickCycle cycle;
    bool countedJustBefore = false; // the program counts right before every pick
    QByteArray lastPicked;
    bool picked = false;
    // The first action is always a count, as at start-up, whatever it costs.
    charge();
    for (bool first = true; first || (!script.atEnd() && --actionsLeft > 0 && charge());
         first = false) {
        const std::uint8_t action = first ? 2 : script.take();
        const bool countedBefore = countedJustBefore;
        countedJustBefore = false;
        switch (action & 3) {
        case 2: {
            int number = 0;
            try {
                TextChannel channel(1, path, TextChannel::Mode::Input);
                lineas = quotes::countQuotes(channel, cycle);
                channel.close();
            } catch (const RuntimeError& error) {
                number = error.number();
            }
            if (library.lines.isEmpty()) {
                fuzz::check(number == platform::InputPastEndOfFile,
                            "counting an empty library is not error 62",
                            [&] { return QByteArray::number(number); });
                return 0; // the program ends here
            }
            if (library.lines.size() > 32767) {
                fuzz::check(number == platform::Overflow,
                            "counting more than 32767 lines is not error 6",
                            [&] { return QByteArray::number(number); });
                return 0;
            }
            fuzz::check(number == 0, "counting failed", [&] { return QByteArray::number(number); });
            fuzz::check(lineas.value() == library.showable, "the count is wrong", [&] {
                return QByteArray::number(lineas.value()) + " for " +
                       QByteArray::number(library.showable);
            });
            countedJustBefore = true;
            break;
        }
        case 1: {
            if (!countedBefore)
                break;
            random.startPick();
            TextChannel channel(1, path, TextChannel::Mode::Input);
            const quotes::RandomPick pick =
                quotes::pickRandom(channel, lineas, mismo, random, cycle);
            channel.close();
            if (lineas <= 0) {
                fuzz::check(pick.outcome == quotes::Pick::NothingToShow,
                            "a pick among no quotes did not say so");
                break;
            }
            fuzz::check(mismo >= 1 && mismo <= lineas, "the pick is out of range",
                        [&] { return QByteArray::number(mismo.value()); });
            if (mismo.value() <= library.showable) {
                fuzz::check(pick.outcome == quotes::Pick::Shown,
                            "a pick the library holds was not shown");
                const QByteArrayView text = library.showableLine(mismo.value());
                checkShown(pick.quote, text, "the picked quote is not the line picked");
                // Within a cycle shown texts are not drawn, and a new cycle
                // does not begin with the text shown last.
                fuzz::check(!picked || !library.severalTexts || text != lastPicked,
                            "the same quote was picked twice in a row");
                lastPicked = text.toByteArray();
                picked = true;
            } else {
                fuzz::check(pick.outcome == quotes::Pick::LibraryShrank,
                            "a pick past the library's end did not say so");
            }
            break;
        }
        case 0: {
            const Integer before = posicion;
            TextChannel channel(1, path, TextChannel::Mode::Input);
            const std::optional<QString> shown = quotes::stepNext(channel, posicion);
            channel.close();
            if (library.stepping == 0) {
                fuzz::check(!shown && posicion == 0,
                            "a step through an empty list showed something");
                break;
            }
            fuzz::check(shown.has_value(), "a step through a list of quotes showed nothing");
            // After the list's last line, or line 32767, the step wraps to line 1.
            const int expected =
                before.value() < qMin<qsizetype>(library.stepping, 32767) ? before.value() + 1 : 1;
            fuzz::check(posicion.value() == expected, "a step went to the wrong line", [&] {
                return QByteArray::number(posicion.value()) + " instead of " +
                       QByteArray::number(expected);
            });
            checkShown(*shown, library.lines[expected - 1],
                       "the step shows another line than its position");
            break;
        }
        case 3: {
            const qsizetype kept = file.size() * (action >> 2) / 63;
            if (kept == file.size())
                break;
            file.truncate(kept);
            fuzz::cutFile(path, kept);
            readLibrary(file, kind, library);
            break;
        }
        }
    }
    return 0;
}
