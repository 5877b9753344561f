// SPDX-License-Identifier: GPL-3.0-or-later
// The kept pick cycle over any bytes in its state file: reading it is never an
// error and never a crash. A file that is not a whole one of this folder gives
// a fresh cycle; one that is gives exactly what it holds; either way the next
// pick shows a quote and the file written after it reads back as the cycle.
//
// Input: the state file's bytes, read as a file of the folder "fuzz" (so that
// inputs can reach past the folder check); one that reads whole is written
// again for the scratch folder's own identity before the program reads it.

#include "FuzzSupport.h"

#include "platform/RandomSource.h"
#include "platform/StateFolder.h"
#include "platform/TextChannel.h"
#include "quotes/CycleStore.h"
#include "quotes/PickCycle.h"
#include "quotes/QuoteLibrary.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

class FixedDraw final : public platform::RandomSource {
public:
    explicit FixedDraw(float value) : value_(value) {}
    void reseed() override {}
    float draw() override { return value_; }

private:
    float value_;
};

const QByteArray Library = "A\r\nB\r\nC\r\n-.-\r\nD\r\nE\r\nF\r\n";
constexpr int Quotes = 6;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString folder = [] {
        const QString scratch = fuzz::scratchFolder();
        qputenv("XDG_STATE_HOME", QFile::encodeName(scratch + QStringLiteral("/state")));
        QDir().mkpath(platform::stateFolder());
        fuzz::writeFile(fuzz::scratchPath("biblio.vlr"), Library);
        return scratch;
    }();
    static const QByteArray fuzzKey = quotes::CycleStore::keyOf(QStringLiteral("fuzz"));
    static const QByteArray ownKey = quotes::CycleStore::keyOf(platform::folderIdentity(folder));
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    const std::optional<quotes::PickCycle::Memory> memory =
        quotes::CycleStore::decode(input, fuzzKey);
    // One way to write a cycle: what reads whole is what was written.
    if (memory)
        fuzz::check(quotes::CycleStore::encode(*memory, fuzzKey) == input,
                    "a state file read whole is not the one its cycle writes");

    const quotes::CycleStore store(folder);
    fuzz::check(!store.path().isEmpty(), "no state file for the scratch folder");
    fuzz::writeFile(store.path(), memory ? quotes::CycleStore::encode(*memory, ownKey) : input);
    quotes::PickCycle cycle;
    const bool restored = store.restore(cycle);
    fuzz::check(restored == memory.has_value(), "a state file read differently from its bytes",
                [&] { return fuzz::hex(input.left(64)); });
    if (restored)
        fuzz::check(cycle.memory() == *memory, "the restored cycle is not the file's");

    platform::TextChannel counting(1, fuzz::scratchPath("biblio.vlr"),
                                   platform::TextChannel::Mode::Input);
    const platform::Integer lineas = quotes::countQuotes(counting, cycle);
    counting.close();
    fuzz::check(lineas == Quotes, "the library counts wrong");
    fuzz::check(cycle.choices() >= 1 && cycle.choices() <= Quotes, "a pick with no choice");
    if (!restored)
        fuzz::check(cycle.choices() == Quotes, "a bad state file did not start a fresh cycle");

    FixedDraw draw(size ? float(data[size - 1]) / 256.0f : 0.0f);
    platform::Integer mismo = 0;
    platform::TextChannel picking(1, fuzz::scratchPath("biblio.vlr"),
                                  platform::TextChannel::Mode::Input);
    const quotes::RandomPick pick = quotes::pickRandom(picking, lineas, mismo, draw, cycle);
    picking.close();
    fuzz::check(pick.outcome == quotes::Pick::Shown, "no quote shown");

    fuzz::check(store.save(cycle), "the state file could not be written");
    const std::optional<quotes::PickCycle::Memory> written =
        quotes::CycleStore::decode(fuzz::readFile(store.path()), ownKey);
    fuzz::check(written && *written == cycle.memory(), "the written state file does not read back");
    return 0;
}
