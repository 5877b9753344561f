// SPDX-License-Identifier: GPL-3.0-or-later
// Quote work against the floor of a design that reads the library on every
// quote: one plain sequential read of the same file, measured in the same run.
//
//   quote_bench [Google Benchmark flags]
//
// Writes libraries of 1,000 and 32,767 lines (Windows-1252, CR LF, the last
// line the "-.-" terminator, as in the sample) into a temporary folder under
// the working directory, runs every case, then prints each median as a ratio
// to the median of one getline read of the same library.

#include "platform/CodePage.h"
#include "platform/Integer.h"
#include "platform/RandomSource.h"
#include "platform/TextChannel.h"
#include "quotes/CycleStore.h"
#include "quotes/PickCycle.h"
#include "quotes/QuoteLibrary.h"
#include "signature/SignatureFile.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

using platform::Integer;
using platform::TextChannel;

namespace {

const int LibrarySizes[] = {1000, 32767};

struct Library {
    QString folder; // as the program forms paths: native folder, then "\name"
    QString path;
    std::string nativePath;
};

std::map<int, Library>& libraries() {
    static std::map<int, Library> all;
    return all;
}

const Library& library(const benchmark::State& state) {
    return libraries().at(static_cast<int>(state.range(0)));
}

void writeLibrary(const QString& folder, int lines) {
    // Proverb-length lines with accented letters, as a real library has.
    static const char* const proverbs[] = {
        "Más vale pájaro en mano que ciento volando",
        "No por mucho madrugar amanece más temprano",
        "Quien siembra vientos recoge tempestades",
        "A buen entendedor, pocas palabras bastan",
        "El que calla otorga",
        "Cuando el río suena, agua lleva",
        "Ojos que no ven, corazón que no siente",
        "Dime con quién andas y te diré quién eres",
        "En casa del herrero, cuchillo de palo",
        "Poco a poco se va lejos",
        "Al que madruga, Dios le ayuda",
        "Hoy por ti, mañana por mí",
    };
    QByteArray bytes;
    const auto& page = platform::CodePage::active();
    for (int i = 1; i < lines; ++i) {
        const QString line =
            QString::fromUtf8(proverbs[i % std::size(proverbs)]) + QStringLiteral(" (%1).").arg(i);
        bytes += page.encode(line);
        bytes += "\r\n";
    }
    bytes += "-.-\r\n";
    QFile file(folder + QStringLiteral("/biblio.vlr"));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "quote_bench: cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// --- Baselines: one plain sequential read of the library --------------------

void readGetline(benchmark::State& state) {
    const std::string& path = library(state).nativePath;
    for (auto _ : state) {
        std::ifstream file(path, std::ios::binary);
        std::string line;
        long lines = 0;
        while (std::getline(file, line))
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
}

void readRaw(benchmark::State& state) {
    const std::string& path = library(state).nativePath;
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        long lines = 0;
        ssize_t got;
        while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
            for (ssize_t i = 0; i < got; ++i)
                lines += buffer[static_cast<size_t>(i)] == '\n';
        ::close(fd);
        benchmark::DoNotOptimize(lines);
    }
}

// --- The program's quote work, as Fr1 does it ---------------------------------

Integer countOnce(const QString& path, quotes::PickCycle& cycle) {
    TextChannel file(1, path, TextChannel::Mode::Input);
    const Integer lineas = quotes::countQuotes(file, cycle);
    file.close();
    return lineas;
}

void pickOnce(const QString& path, Integer lineas, Integer& mismo, QString& cita,
              quotes::PickCycle& cycle) {
    TextChannel file(1, path, TextChannel::Mode::Input);
    cita = quotes::pickRandom(file, lineas, mismo, platform::randomSource(), cycle).quote;
    file.close();
}

// A cycle of picks that has shown `shown` quotes of the library, spread over
// it as random picks leave them (the same ones on every run).
quotes::PickCycle cycleAfter(const QString& path, int shown) {
    quotes::PickCycle cycle;
    countOnce(path, cycle);
    std::vector<QByteArray> quotesOfLibrary;
    TextChannel file(1, path, TextChannel::Mode::Input);
    while (!file.atEnd()) {
        const QByteArray& line = file.readLineBytes();
        if (line != quotes::Terminator)
            quotesOfLibrary.push_back(line);
    }
    file.close();
    std::shuffle(quotesOfLibrary.begin(), quotesOfLibrary.end(), std::mt19937(20261213));
    for (int n = 0; n < shown && n < static_cast<int>(quotesOfLibrary.size()); ++n)
        cycle.shown(quotesOfLibrary[static_cast<size_t>(n)]);
    return cycle;
}

// Where in its cycle a pick is measured: the CyclePicks picks that follow
// the given share of the library shown.
constexpr int CyclePicks = 200;
enum CyclePoint { CycleStart, CycleMiddle, CycleEnd };

int shownBefore(CyclePoint point, int lines) {
    const int quotes = lines - 1; // the last line is the terminator
    switch (point) {
    case CycleStart:
        return 0;
    case CycleMiddle:
        return quotes / 2;
    case CycleEnd:
        return quotes - CyclePicks;
    }
    return 0;
}

void count(benchmark::State& state) {
    const QString& path = library(state).path;
    quotes::PickCycle cycle =
        cycleAfter(path, shownBefore(CycleMiddle, static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(countOnce(path, cycle));
}

// The pick of count + pick alone: the count it needs first is not timed.
void pick(benchmark::State& state) {
    const QString& path = library(state).path;
    quotes::PickCycle cycle =
        cycleAfter(path, shownBefore(CycleMiddle, static_cast<int>(state.range(0))));
    Integer mismo;
    QString cita;
    for (auto _ : state) {
        state.PauseTiming();
        const Integer lineas = countOnce(path, cycle);
        state.ResumeTiming();
        pickOnce(path, lineas, mismo, cita, cycle);
        benchmark::DoNotOptimize(cita);
    }
}

// Start-up and every refresh: count the library, then a random pick, at a
// given point of the cycle.
template <CyclePoint point> void countAndPick(benchmark::State& state) {
    const QString& path = library(state).path;
    quotes::PickCycle cycle =
        cycleAfter(path, shownBefore(point, static_cast<int>(state.range(0))));
    Integer mismo;
    QString cita;
    for (auto _ : state) {
        pickOnce(path, countOnce(path, cycle), mismo, cita, cycle);
        benchmark::DoNotOptimize(cita);
    }
}

// The kept cycle near its end, the largest state file: written after every
// random pick, and read once at start-up.
void cycleSave(benchmark::State& state) {
    const Library& lib = library(state);
    quotes::PickCycle cycle =
        cycleAfter(lib.path, shownBefore(CycleEnd, static_cast<int>(state.range(0))));
    const quotes::CycleStore store(lib.folder);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.save(cycle));
}

void cycleRestore(benchmark::State& state) {
    const Library& lib = library(state);
    const quotes::CycleStore store(lib.folder);
    store.save(cycleAfter(lib.path, shownBefore(CycleEnd, static_cast<int>(state.range(0)))));
    for (auto _ : state) {
        quotes::PickCycle cycle;
        benchmark::DoNotOptimize(store.restore(cycle));
    }
}

// Siguiente from the middle of the list: a step reads up to the next line, so
// this is the average step.
void stepFromMiddle(benchmark::State& state) {
    const QString& path = library(state).path;
    const Integer middle = static_cast<long long>(state.range(0) / 2);
    QString cita;
    for (auto _ : state) {
        Integer posicion = middle;
        TextChannel file(1, path, TextChannel::Mode::Input);
        cita = quotes::stepNext(file, posicion).value_or(cita);
        file.close();
        benchmark::DoNotOptimize(cita);
    }
}

const QString Style = QString::fromUtf8("Lucía Fernández Ortiz\r\nBiblioteca municipal\r\n");
const QString Quote = QString::fromUtf8("Más vale pájaro en mano que ciento volando (1).");

// One firmar: firma.txt replaced whole (written beside it, synced, renamed).
void firmar(benchmark::State& state) {
    const QString path = library(state).folder + QStringLiteral("\\firma.txt");
    for (auto _ : state)
        signature::writeSignature(path, Style, Quote);
}

// The floor under firmar: the same bytes written, synced and renamed by hand.
void replaceRaw(benchmark::State& state) {
    const std::string folder = QDir::fromNativeSeparators(library(state).folder).toStdString();
    const std::string target = folder + "/firma-raw.txt";
    const std::string temporary = folder + "/.firma-raw.tmp";
    const auto& page = platform::CodePage::active();
    const QByteArray dashes = QByteArray(48, '-') + "\r\n";
    const QByteArray bytes = page.encode(Style) + "\r\n" + dashes + page.encode(Quote) + "\r\n" +
                             dashes + page.encode(signature::CreditLine) + "\r\n";
    for (auto _ : state) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size())
            state.SkipWithError("write failed");
        ::fsync(fd);
        ::close(fd);
        ::rename(temporary.c_str(), target.c_str());
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dir);
        ::close(dir);
    }
}

// --- A sketch of a cheaper count and pick, to size the change -------------------
// Lines are found in the read buffer and compared as bytes; only the picked
// line is decoded. Same line ends as TextChannel (CR LF, CR, LF); no errors.

class LineSplitter {
public:
    explicit LineSplitter(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), buffer_(64 * 1024) {}
    ~LineSplitter() { ::close(fd_); }
    LineSplitter(const LineSplitter&) = delete;
    LineSplitter& operator=(const LineSplitter&) = delete;

    // The next line without its end, valid until the next call.
    bool next(std::string_view& line) {
        if (!fill())
            return false;
        bool spilled = false;
        spill_.clear();
        for (;;) {
            const char* data = buffer_.data();
            size_t stop = begin_;
            while (stop < end_ && data[stop] != '\n' && data[stop] != '\r')
                ++stop;
            if (stop == end_) { // the line goes on in the next chunk
                spill_.append(data + begin_, stop - begin_);
                spilled = true;
                begin_ = end_;
                if (!fill()) {
                    line = spill_;
                    return true;
                }
                continue;
            }
            if (spilled) {
                spill_.append(data + begin_, stop - begin_);
                line = spill_;
            } else {
                line = std::string_view(data + begin_, stop - begin_);
            }
            const bool carriageReturn = data[stop] == '\r';
            begin_ = stop + 1;
            if (carriageReturn) {
                if (begin_ == end_ && !spilled) { // keep the line before the buffer is refilled
                    spill_.assign(line);
                    line = spill_;
                }
                if (fill() && buffer_[begin_] == '\n')
                    ++begin_;
            }
            return true;
        }
    }

private:
    bool fill() {
        if (begin_ < end_)
            return true;
        const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
        begin_ = 0;
        end_ = got > 0 ? static_cast<size_t>(got) : 0;
        return got > 0;
    }

    int fd_;
    std::vector<char> buffer_;
    std::string spill_;
    size_t begin_ = 0;
    size_t end_ = 0;
};

void sketchCountAndPick(benchmark::State& state) {
    const std::string& path = library(state).nativePath;
    int mismo = 0;
    QString cita;
    for (auto _ : state) {
        int lineas = 0;
        {
            LineSplitter file(path);
            std::string_view line;
            while (file.next(line))
                lineas += line != "-.-";
        }
        int pick;
        do {
            platform::randomSource().reseed();
            pick = static_cast<int>(lineas * platform::randomSource().draw()) + 1;
        } while (lineas >= 2 && pick == mismo);
        mismo = pick;
        LineSplitter file(path);
        std::string_view line;
        int seen = 0;
        while (file.next(line)) {
            if (line != "-.-" && ++seen == pick) {
                cita = platform::CodePage::active().decode(
                    QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
                break;
            }
        }
        benchmark::DoNotOptimize(cita);
    }
}

// --- Ratios --------------------------------------------------------------------

// Passes everything to the console and keeps each case's median real time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (median || single)
                medians[run.run_name.function_name + "/" + run.run_name.args] =
                    run.GetAdjustedRealTime();
        }
    }

    double get(const std::string& name, int lines) const {
        const auto found = medians.find(name + "/" + std::to_string(lines));
        return found == medians.end() ? -1 : found->second;
    }

private:
    std::map<std::string, double> medians;
};

void printRatios(const RatioReporter& results) {
    struct Case {
        const char* name;
        const char* label;
    };
    const Case cases[] = {
        {"count+pick", "count + random pick, start of a cycle"},
        {"count+pick.middle", "count + random pick, middle of a cycle"},
        {"count+pick.end", "count + random pick, end of a cycle"},
        {"count", "count alone (middle of a cycle)"},
        {"pick", "random pick alone (its count untimed)"},
        {"step", "one step (Siguiente), from the middle"},
        {"firmar", "one firmar (firma.txt replaced)"},
        {"cycle.save", "kept cycle written (near its end)"},
        {"cycle.restore", "kept cycle read (near its end)"},
        {"read.raw", "one raw read() of the library (64 KiB)"},
        {"replace.raw", "firma.txt bytes written, synced, renamed by hand"},
        {"sketch.count+pick", "sketch: count + pick, decoding only the pick"},
    };
    std::printf("\nRatios to one plain getline read of the same library (medians, real time)\n\n");
    std::printf("| %-48s |", "case");
    for (int lines : LibrarySizes)
        std::printf(" %6d lines |", lines);
    std::printf("\n|%s|", std::string(50, '-').c_str());
    for (size_t i = 0; i < std::size(LibrarySizes); ++i)
        std::printf("%s|", std::string(14, '-').c_str());
    std::printf("\n| %-48s |", "one getline read (baseline), microseconds");
    for (int lines : LibrarySizes)
        std::printf(" %12.1f |", results.get("read.getline", lines));
    std::printf("\n");
    for (const Case& c : cases) {
        std::printf("| %-48s |", c.label);
        for (int lines : LibrarySizes) {
            const double base = results.get("read.getline", lines);
            const double value = results.get(c.name, lines);
            if (base > 0 && value > 0)
                std::printf(" %11.2fx |", value / base);
            else
                std::printf(" %12s |", "n/a");
        }
        std::printf("\n");
    }
    std::printf("\nGoal: count + random pick within 3x one read, wherever in its cycle:");
    for (int lines : LibrarySizes) {
        const double base = results.get("read.getline", lines);
        double worst = 0;
        for (const char* name : {"count+pick", "count+pick.middle", "count+pick.end"})
            worst = std::max(worst, results.get(name, lines));
        if (base <= 0 || worst <= 0) {
            std::printf(" %d lines not measured;", lines);
            continue;
        }
        const double ratio = worst / base;
        std::printf(" %d lines %.2fx %s;", lines, ratio, ratio <= 3.0 ? "met" : "MISSED");
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/quote-bench-XXXXXX"));
    if (!folder.isValid()) {
        std::fprintf(stderr, "quote_bench: cannot make a temporary folder here\n");
        return 1;
    }
    // The kept cycle goes to a state folder of the run's own.
    qputenv("XDG_STATE_HOME", QFile::encodeName(folder.path() + QStringLiteral("/state")));
    for (int lines : LibrarySizes) {
        const QString sub = folder.path() + QStringLiteral("/lib%1").arg(lines);
        QDir().mkpath(sub);
        writeLibrary(sub, lines);
        const QString native = QDir::toNativeSeparators(sub);
        libraries()[lines] = {native, native + quotes::LibraryFileName,
                              (sub + QStringLiteral("/biblio.vlr")).toStdString()};
    }

    // The sketch must count what the program counts, or its figure means nothing.
    for (const auto& [lines, lib] : libraries()) {
        LineSplitter file(lib.nativePath);
        std::string_view line;
        int sketched = 0;
        while (file.next(line))
            sketched += line != "-.-";
        quotes::PickCycle cycle;
        if (sketched != countOnce(lib.path, cycle).value()) {
            std::fprintf(stderr, "quote_bench: the sketch counts %d quotes in %d lines\n", sketched,
                         lines);
            return 1;
        }
    }

    const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {
        {"read.getline", readGetline},
        {"read.raw", readRaw},
        {"count", count},
        {"pick", pick},
        {"count+pick", countAndPick<CycleStart>},
        {"count+pick.middle", countAndPick<CycleMiddle>},
        {"count+pick.end", countAndPick<CycleEnd>},
        {"step", stepFromMiddle},
        {"firmar", firmar},
        {"cycle.save", cycleSave},
        {"cycle.restore", cycleRestore},
        {"replace.raw", replaceRaw},
        {"sketch.count+pick", sketchCountAndPick},
    };
    for (int lines : LibrarySizes)
        for (const auto& [name, function] : cases) {
            auto* registered = benchmark::RegisterBenchmark(name, function)
                                   ->Arg(lines)
                                   ->Unit(benchmark::kMicrosecond)
                                   ->UseRealTime()
                                   ->Repetitions(5)
                                   ->ReportAggregatesOnly(true);
            // A pick moves the cycle on: these stay at the point they measure.
            if (std::string_view(name).starts_with("count+pick"))
                registered->Iterations(CyclePicks);
        }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
