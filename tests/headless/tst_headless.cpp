// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunningProgram.h"

#include "app/Headless.h"
#include "signature/Interval.h"

#include <QtTest>

using testsupport::cp1252;
using testsupport::lines;
using testsupport::quoteOf;
using testsupport::RunningProgram;
using testsupport::StateHome;

namespace {

const QStringList TenQuotes = {"Q0", "Q1", "Q2", "Q3", "Q4", "Q5", "Q6", "Q7", "Q8", "Q9"};

} // namespace

class HeadlessTest : public QObject {
    Q_OBJECT

private slots:
    void writesWhatTheWindowWrites_data();
    void writesWhatTheWindowWrites();
    void picksOnEveryIntervalTick_data();
    void picksOnEveryIntervalTick();
    void intervalFromArguments_data();
    void intervalFromArguments();
};

void HeadlessTest::writesWhatTheWindowWrites_data() {
    QTest::addColumn<QByteArray>("style");
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QList<float>>("draws");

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

    QFile::remove(run.folder.file(QStringLiteral("firma.txt")));
    run.random.draws = draws;
    const StateHome state;
    QList<QByteArray> headless;
    Headless program(signature::DesignedInterval);
    QVERIFY(!RunningProgram::ends([&] { program.load(); }));
    program.timer().stop();
    QVERIFY(program.timer().interval() == 60000);
    headless << run.folder.read(QStringLiteral("firma.txt"));
    for (int tick = 0; tick < ticks; ++tick) {
        program.tick();
        headless << run.folder.read(QStringLiteral("firma.txt"));
    }
    QCOMPARE(headless, window);
    QCOMPARE(run.folder.read(QStringLiteral("sign.vlr")), style);
}

void HeadlessTest::picksOnEveryIntervalTick_data() {
    QTest::addColumn<int>("interval");
    QTest::addColumn<QList<int>>("picks"); // the ticks that show a new quote, of seven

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
        QFile::remove(run.folder.file(QStringLiteral("firma.txt")));
        program.tick();
        const QByteArray now = quoteOf(run.folder.read(QStringLiteral("firma.txt")));
        QVERIFY2(!now.isEmpty(), "firma.txt is written on every tick");
        if (now != quote)
            changed << tick;
        quote = now;
    }
    QCOMPARE(changed, picks);
    QCOMPARE(run.random.drawn, 1 + picks.size());
}

void HeadlessTest::intervalFromArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("minutes"); // 0: refused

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
    const std::optional<int> read = Headless::intervalFrom(arguments, &problem);
    if (minutes == 0) {
        QVERIFY(!read);
        QVERIFY2(problem.startsWith(QLatin1String("--intervalo ")), qPrintable(problem));
    } else {
        QCOMPARE(read, std::optional<int>(minutes));
        QVERIFY(problem.isEmpty());
    }
}

QTEST_MAIN(HeadlessTest)
#include "tst_headless.moc"
