// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunningProgram.h"

#include "app/Headless.h"
#include "platform/CurrentFolder.h"
#include "platform/StateFolder.h"
#include "quotes/CycleStore.h"
#include "signature/Interval.h"

#include <QtTest>

using testsupport::cp1252;
using testsupport::lines;
using testsupport::quoteOf;
using testsupport::readBytes;
using testsupport::RunningProgram;
using testsupport::StateHome;

namespace {

// Ten one-line quotes. `lines(TenQuotes)` writes them as a library, and the cycle tests refer to
// them by name.
const QStringList TenQuotes = {"Q0", "Q1", "Q2", "Q3", "Q4", "Q5", "Q6", "Q7", "Q8", "Q9"};

// The state file that a run which showed these quotes of the ten, the last one
// last, leaves in the working directory's state folder.
void keepCycle(const QStringList& shown) {
    // Builds the cycle a run would keep: counting starts, all ten quotes are seen, then the given
    // ones are marked shown in order. It is saved for the current folder.
    quotes::PickCycle cycle;
    cycle.startCount();
    for (const QString& quote : TenQuotes)
        cycle.see(quote.toUtf8());
    for (const QString& quote : shown)
        cycle.shown(quote.toUtf8());
    QVERIFY(quotes::CycleStore(platform::currentFolder()).save(cycle));
}

// What a run left: firma.txt after start-up and after one tick, and the state file.
struct Left {
    // One entry per read of `firma.txt`: the first after start-up, then one after each tick.
    QList<QByteArray> firma;
    QByteArray state;
};

} // namespace

class HeadlessTest : public QObject {
    Q_OBJECT

private slots:
    void writesWhatTheWindowWrites_data();
    void writesWhatTheWindowWrites();
    void goesOnFromTheSameStateAsTheWindow_data();
    void goesOnFromTheSameStateAsTheWindow();
    void picksOnEveryIntervalTick_data();
    void picksOnEveryIntervalTick();
    void intervalFromArguments_data();
    void intervalFromArguments();
};

void HeadlessTest::writesWhatTheWindowWrites_data() {
    QTest::addColumn<QByteArray>("style");
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QList<float>>("draws");

    // The same five draws feed both the window run and the headless run, so any difference in
    // output comes from the program and not the draws.
    const QList<float> draws = {0.3f, 0.9f, 0.1f, 0.5f, 0.7f};
    QTest::newRow("Windows-1252 files")
        << cp1252("José García\r\nCalle Mayor 1\r\n")
        << cp1252("Año nuevo, vida nueva.\r\nMás vale tarde que nunca.\r\n-.-\r\nFin.\r\n")
        << draws;
    QTest::newRow("UTF-8 with byte-order marks and no final line end")
        << QByteArray("\xEF\xBB\xBF"
                      "Jos\xC3\xA9")
        << QByteArray("\xEF\xBB\xBF"
                      "A\xC3\xB1o\r\nB\r\nC")
        << draws;
    // Breaks that a line of a file keeps and a box turns into CR LF.
    QTest::newRow("line and paragraph separators, Qt's frame marks")
        << QByteArray("a\xE2\x80\xA8z\r\nb\xE2\x80\xA9y\r\n")
        << QByteArray("uno\xE2\x80\xA8"
                      "dos\r\ntres\xEF\xB7\x90\r\ncuatro\xEF\xB7\x91\r\n")
        << draws;
    QTest::newRow("empty style file") << QByteArray() << lines(TenQuotes) << draws;
    QTest::newRow("no-break spaces and tabs") << QByteArray("Ve\xC2\xA0LoRu\t\r\n")
                                              << QByteArray("a\xC2\xA0"
                                                            "b\r\nc\td\r\n")
                                              << draws;
}

// The same files and draws: the same firma.txt, byte for byte, at start-up
// and after every tick.
void HeadlessTest::writesWhatTheWindowWrites() {
    QFETCH(QByteArray, style);
    QFETCH(QByteArray, library);
    QFETCH(QList<float>, draws);
    // The start-up read comes first, so five draws make four ticks after it.
    const int ticks = int(draws.size()) - 1;

    RunningProgram run;
    run.write(style, library);
    QList<QByteArray> window;
    {
        const StateHome state; // each run starts its own cycle
        QVERIFY(run.start(draws, RunningProgram::OwnTicks));
        window << run.folder.read(QStringLiteral("firma.txt"));
        for (int tick = 0; tick < ticks; ++tick) {
            run.tick();
            window << run.folder.read(QStringLiteral("firma.txt"));
        }
        run.window.reset();
    }

    // Removing the window's `firma.txt` ensures every read below shows what the headless program
    // wrote.
    QFile::remove(run.folder.file(QStringLiteral("firma.txt")));
    run.random.draws = draws;
    // A fresh `StateHome` gives the headless run a new cycle, as the window run had.
    const StateHome state;
    QList<QByteArray> headless;
    Headless program(signature::DesignedInterval);
    // `ends` is true when the call ended the program. Loading must not end it.
    QVERIFY(!RunningProgram::ends([&] { program.load(); }));
    // Stopping the timer leaves ticks to the test alone, as `OwnTicks` does for the window.
    program.timer().stop();
    // One tick per minute.
    QVERIFY(program.timer().interval() == 60000);
    headless << run.folder.read(QStringLiteral("firma.txt"));
    for (int tick = 0; tick < ticks; ++tick) {
        program.tick();
        headless << run.folder.read(QStringLiteral("firma.txt"));
    }
    QCOMPARE(headless, window);
    // The style file must come through the headless run unchanged.
    QCOMPARE(run.folder.read(QStringLiteral("sign.vlr")), style);
}

void HeadlessTest::goesOnFromTheSameStateAsTheWindow_data() {
    QTest::addColumn<QStringList>("shownBefore");   // by an earlier run, the last one last
    QTest::addColumn<QStringList>("libraryAtTick"); // none: as at start-up
    QTest::addColumn<QStringList>("expected");      // the quotes after start-up and after the tick

    // Every draw takes the first of the choices left.
    const QStringList nine = TenQuotes.mid(0, 9);
    // Nine quotes shown leaves only Q9. After that the cycle starts again, and draw 0.0 takes Q0.
    QTest::newRow("the cycle goes on: the one quote not yet shown")
        << nine << QStringList() << QStringList{"Q9", "Q0"};
    // All ten have been shown, Q0 last, so a new cycle begins. Q0 is left out of its first pick,
    // so Q1 comes first and the tick then takes Q0.
    QTest::newRow("a new cycle begins, but not with the quote shown last")
        << TenQuotes.mid(1) + QStringList{"Q0"} << QStringList() << QStringList{"Q1", "Q0"};
    // A library of terminators alone leaves the tick nothing to show, so the quote is empty.
    QTest::newRow("a library of terminators alone empties the quote")
        << QStringList() << QStringList{"-.-", "-.-"} << QStringList{"Q0", ""};
}

// The same files and state file, window or none: the same quotes, the same
// firma.txt and the same state file after start-up and a tick.
void HeadlessTest::goesOnFromTheSameStateAsTheWindow() {
    QFETCH(QStringList, shownBefore);
    QFETCH(QStringList, libraryAtTick);
    QFETCH(QStringList, expected);
    // One draw for start-up and one for the tick. A draw of 0.0 takes the first choice left.
    const QList<float> draws = {0.0f, 0.0f};

    RunningProgram run;
    run.write("Ana\r\n", lines(TenQuotes));
    const QString folder = platform::currentFolder();
    // `left` resets the library, `firma.txt`, the draws, the state home and the state file before
    // each pass. That way the window and headless passes start from the same files.
    const auto left = [&](const std::function<void()>& startUp, const std::function<void()>& tick) {
        // The earlier pass may have replaced the library with `libraryAtTick`, so the ten quotes
        // are written again.
        run.folder.write(QStringLiteral("biblio.vlr"), lines(TenQuotes));
        QFile::remove(run.folder.file(QStringLiteral("firma.txt")));
        run.random.draws = draws;
        const StateHome state;
        keepCycle(shownBefore);
        Left was;
        startUp();
        was.firma << run.folder.read(QStringLiteral("firma.txt"));
        // The library is swapped only between start-up and the tick, so start-up still picks from
        // the ten.
        if (!libraryAtTick.isEmpty())
            run.folder.write(QStringLiteral("biblio.vlr"), lines(libraryAtTick));
        tick();
        was.firma << run.folder.read(QStringLiteral("firma.txt"));
        was.state = readBytes(quotes::CycleStore(folder).path());
        return was;
    };

    const Left window =
        left([&] { QVERIFY(run.start(draws, RunningProgram::OwnTicks)); }, [&] { run.tick(); });
    run.window.reset();
    Headless program(signature::DesignedInterval);
    const Left headless = left(
        [&] {
            QVERIFY(!RunningProgram::ends([&] { program.load(); }));
            program.timer().stop();
        },
        [&] { program.tick(); });

    QStringList shown;
    for (const QByteArray& firma : window.firma)
        shown << QString::fromUtf8(quoteOf(firma));
    QCOMPARE(shown, expected);
    QCOMPARE(headless.firma, window.firma);
    QCOMPARE(headless.state, window.state);
    // The state file holds the last quote that was shown.
    const QString last = expected.last().isEmpty() ? expected.first() : expected.last();
    // The state bytes are decoded with the key of this folder's identity. An empty optional means
    // they did not decode.
    const std::optional<quotes::PickCycle::Memory> memory = quotes::CycleStore::decode(
        window.state, quotes::CycleStore::keyOf(platform::folderIdentity(folder)));
    QVERIFY(memory);
    QCOMPARE(memory->last, std::optional(quotes::PickCycle::hashOf(last.toUtf8())));
}

void HeadlessTest::picksOnEveryIntervalTick_data() {
    QTest::addColumn<int>("interval");
    QTest::addColumn<QList<int>>("picks"); // the ticks that show a new quote, of seven

    // Ticks come once a minute, so an interval of n minutes picks on ticks that are multiples of n
    // among 1 to 7. For example, 3 gives ticks 3 and 6, and 28 gives none.
    QTest::newRow("every minute") << 1 << QList<int>{1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("every third minute") << 3 << QList<int>{3, 6};
    QTest::newRow("every seventh minute") << 7 << QList<int>{7};
    QTest::newRow("longest") << 28 << QList<int>{};
}

void HeadlessTest::picksOnEveryIntervalTick() {
    QFETCH(int, interval);
    QFETCH(QList<int>, picks);
    RunningProgram run;
    run.write("Ana\r\n", lines(TenQuotes));
    // The first quote not yet shown, every time: a new quote at every pick.
    run.random.draws = QList<float>(8, 0.0f);
    const StateHome state;
    Headless program(interval);
    QVERIFY(!RunningProgram::ends([&] { program.load(); }));
    program.timer().stop();
    QByteArray quote = quoteOf(run.folder.read(QStringLiteral("firma.txt")));
    QCOMPARE(quote, QByteArray("Q0"));
    QList<int> changed;
    for (int tick = 1; tick <= 7; ++tick) {
        // Removing the file first means a tick that wrote nothing leaves it missing, and the check
        // below fails.
        QFile::remove(run.folder.file(QStringLiteral("firma.txt")));
        program.tick();
        const QByteArray now = quoteOf(run.folder.read(QStringLiteral("firma.txt")));
        QVERIFY2(!now.isEmpty(), "firma.txt is written on every tick");
        if (now != quote)
            changed << tick;
        quote = now;
    }
    QCOMPARE(changed, picks);
    // Ticks without a pick draw nothing. For example, an interval of 3 draws 1 + 2 = 3 times.
    QCOMPARE(run.random.drawn, 1 + picks.size());
}

void HeadlessTest::intervalFromArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("minutes"); // 0: refused

    // Accepted intervals run from 1 to 28. A 0 in this column means the arguments are refused.
    QTest::newRow("none: as the slider is made") << QStringList{"--sin-ventana"} << 1;
    QTest::newRow("joined") << QStringList{"--sin-ventana", "--intervalo=5"} << 5;
    QTest::newRow("apart") << QStringList{"--intervalo", "28", "--sin-ventana"} << 28;
    QTest::newRow("the last one counts")
        << QStringList{"--intervalo=3", "--sin-ventana", "--intervalo=4"} << 4;
    QTest::newRow("other arguments left alone") << QStringList{"--tray", "--sin-ventana"} << 1;
    QTest::newRow("zero") << QStringList{"--intervalo=0"} << 0;
    QTest::newRow("past the slider") << QStringList{"--intervalo=29"} << 0;
    QTest::newRow("negative") << QStringList{"--intervalo=-1"} << 0;
    QTest::newRow("not a number") << QStringList{"--intervalo=cinco"} << 0;
    QTest::newRow("a fraction") << QStringList{"--intervalo=1.5"} << 0;
    QTest::newRow("empty") << QStringList{"--intervalo="} << 0;
    QTest::newRow("missing") << QStringList{"--sin-ventana", "--intervalo"} << 0;
}

void HeadlessTest::intervalFromArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(int, minutes);
    QString problem;
    // On refusal `intervalFrom` returns an empty optional and puts its reason in `problem`.
    const std::optional<int> read = Headless::intervalFrom(arguments, &problem);
    if (minutes == 0) {
        QVERIFY(!read);
        // Every refusal message names the option it is about.
        QVERIFY2(problem.startsWith(QLatin1String("--intervalo ")), qPrintable(problem));
    } else {
        QCOMPARE(read, std::optional<int>(minutes));
        QVERIFY(problem.isEmpty());
    }
}

QTEST_MAIN(HeadlessTest)
#include "tst_headless.moc"
