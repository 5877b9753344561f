// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunningProgram.h"

#include "app/Fr1.h"
#include "platform/widgets/WidgetText.h"
#include "signature/Conf.h"

#include <QtTest>

#include <malloc.h>

using testsupport::lines;
using testsupport::ProgramEnded;
using testsupport::quoteOf;
using testsupport::RunningProgram;

namespace {

// Quotes whose picks a test can tell apart.
const QStringList TenQuotes = {"Q0", "Q1", "Q2", "Q3", "Q4", "Q5", "Q6", "Q7", "Q8", "Q9"};

// The draws that make the next picks show the quotes a test names: a pick
// chooses among the quotes its cycle has not shown, in file order, and the
// cycle begins with start-up's Q0.
struct CycleDraws {
    QList<int> shown{0};

    float operator()(int quote) {
        int choice = 0;
        int left = 0;
        for (int k = 0; k < TenQuotes.size(); ++k) {
            if (shown.contains(k))
                continue;
            choice += k < quote;
            ++left;
        }
        shown << quote;
        return (choice + 0.5f) / left;
    }
};

// The program started on a library (ten quotes unless told), with a first
// draw that shows its first line.
bool startOn(RunningProgram& run, const QStringList& library = TenQuotes) {
    run.write("Ana\r\n", lines(library));
    return run.start({0.05f});
}

// Ticks once; returns the quote firma.txt holds afterwards, firma.txt having
// been removed first so that only this tick can have written it.
QString tickAndRead(RunningProgram& run) {
    QFile::remove(run.folder.file("firma.txt"));
    run.tick();
    return QString::fromUtf8(quoteOf(run.folder.read("firma.txt")));
}

} // namespace

class RefreshTest : public QObject {
    Q_OBJECT

private slots:
    void timerRunsFromStartUp();
    void intervalOnePicksOnEveryTick();
    void intervalThreePicksOnEveryThirdTick();
    void raisedIntervalCountsMinutesSinceLastPick();
    void loweredIntervalTakesEffectOnNextTick();
    void siguienteDoesNotMoveTheNextPick();
    void editedLibraryIsCountedAfresh();
    void deletedLibraryIsNoticedAtTheNextPick();
    void libraryOfTerminatorsEmptiesTheQuote_data();
    void libraryOfTerminatorsEmptiesTheQuote();
    void unacceptedEditReachesSignatureAtNextTick_data();
    void unacceptedEditReachesSignatureAtNextTick();
    void timerKeepsTickingWhileConfIsOpen();
    void openErrorBoxHoldsTheClock_data();
    void openErrorBoxHoldsTheClock();
    void fiftyThousandTicks();
};

void RefreshTest::timerRunsFromStartUp() {
    RunningProgram run;
    QVERIFY(startOn(run));
    QVERIFY(run.window->reloj1->isActive());
    QCOMPARE(run.window->reloj1->interval(), 60000);
    QCOMPARE(run.window->interval.value(), 1);
}

void RefreshTest::intervalOnePicksOnEveryTick() {
    RunningProgram run;
    QVERIFY(startOn(run));
    CycleDraws next;
    run.random.draws = {next(3), next(7), next(2)};
    QCOMPARE(tickAndRead(run), QStringLiteral("Q3"));
    QCOMPARE(tickAndRead(run), QStringLiteral("Q7"));
    QCOMPARE(tickAndRead(run), QStringLiteral("Q2"));
    QCOMPARE(run.window->Text1->toPlainText(), QStringLiteral("Q2"));
    QCOMPARE(run.random.draws.size(), 0);
}

void RefreshTest::intervalThreePicksOnEveryThirdTick() {
    RunningProgram run;
    QVERIFY(startOn(run));
    run.setInterval(3);
    CycleDraws next;
    run.random.draws = {next(5), next(8)};
    QCOMPARE(tickAndRead(run), QStringLiteral("Q0"));
    QCOMPARE(tickAndRead(run), QStringLiteral("Q0"));
    QCOMPARE(run.random.drawn, 1); // only start-up's draw so far
    QCOMPARE(tickAndRead(run), QStringLiteral("Q5"));
    QCOMPARE(tickAndRead(run), QStringLiteral("Q5"));
    QCOMPARE(tickAndRead(run), QStringLiteral("Q5"));
    QCOMPARE(tickAndRead(run), QStringLiteral("Q8"));
}

void RefreshTest::raisedIntervalCountsMinutesSinceLastPick() {
    RunningProgram run;
    QVERIFY(startOn(run));
    run.setInterval(3);
    CycleDraws next;
    run.random.draws = {next(1), next(2)};
    for (int i = 0; i < 3; ++i)
        tickAndRead(run); // pick on the third
    QCOMPARE(run.window->Text1->toPlainText(), QStringLiteral("Q1"));
    tickAndRead(run);   // one tick after the pick
    run.setInterval(5); // the next pick is four ticks after the change
    for (int i = 0; i < 3; ++i)
        QCOMPARE(tickAndRead(run), QStringLiteral("Q1"));
    QCOMPARE(tickAndRead(run), QStringLiteral("Q2"));
}

void RefreshTest::loweredIntervalTakesEffectOnNextTick() {
    RunningProgram run;
    QVERIFY(startOn(run));
    run.setInterval(5);
    CycleDraws next;
    run.random.draws = {next(4), next(6), next(9)};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(tickAndRead(run), QStringLiteral("Q0"));
    run.setInterval(2); // three minutes already counted
    QCOMPARE(tickAndRead(run), QStringLiteral("Q4"));
    QCOMPARE(tickAndRead(run), QStringLiteral("Q4"));
    QCOMPARE(tickAndRead(run), QStringLiteral("Q6"));
}

void RefreshTest::siguienteDoesNotMoveTheNextPick() {
    RunningProgram run;
    QVERIFY(startOn(run));
    run.setInterval(3);
    CycleDraws next;
    run.random.draws = {next(9)};
    tickAndRead(run);
    run.window->bt1->click(); // steps to Q0... the first line
    QCOMPARE(run.window->Text1->toPlainText(), QStringLiteral("Q0"));
    run.window->bt1->click();
    QCOMPARE(tickAndRead(run), QStringLiteral("Q1"));
    QCOMPARE(tickAndRead(run), QStringLiteral("Q9"));
}

void RefreshTest::editedLibraryIsCountedAfresh() {
    RunningProgram run;
    QVERIFY(startOn(run));
    run.folder.write("biblio.vlr", lines({"N0", "N1", "-.-"}));
    run.random.draws = {0.99f};
    QCOMPARE(tickAndRead(run), QStringLiteral("N1")); // 0.99 of two quotes, not of ten
    QCOMPARE(run.window->lineas.value(), 2);
    QVERIFY(run.recorder.boxes.isEmpty());
}

void RefreshTest::deletedLibraryIsNoticedAtTheNextPick() {
    RunningProgram run;
    QVERIFY(startOn(run));
    run.setInterval(3);
    QFile::remove(run.folder.file("biblio.vlr"));
    QCOMPARE(tickAndRead(run), QStringLiteral("Q0"));
    QCOMPARE(tickAndRead(run), QStringLiteral("Q0"));
    QVERIFY(run.recorder.boxes.isEmpty());
    const QByteArray before = run.folder.read("firma.txt");
    QVERIFY_THROWS_EXCEPTION(ProgramEnded, run.tick());
    QCOMPARE(run.recorder.boxes.size(), 1);
    QCOMPARE(run.recorder.boxes[0].text, QStringLiteral("No se ha encontrado el archivo."));
    QCOMPARE(run.recorder.endings, QList<int>{1});
    QCOMPARE(run.folder.read("firma.txt"), before);
}

void RefreshTest::libraryOfTerminatorsEmptiesTheQuote_data() {
    QTest::addColumn<QStringList>("library");
    QTest::newRow("one terminator") << QStringList{"-.-"};
    QTest::newRow("three terminators") << QStringList{"-.-", "-.-", "-.-"};
}

// As a start-up on such a library shows: no quote, in the window and in firma.txt.
void RefreshTest::libraryOfTerminatorsEmptiesTheQuote() {
    QFETCH(QStringList, library);
    RunningProgram run;
    QVERIFY(startOn(run));
    QCOMPARE(platform::boxText(*run.window->Text1), QStringLiteral("Q0"));
    run.folder.write("biblio.vlr", lines(library));
    QCOMPARE(tickAndRead(run), QString());
    QCOMPARE(platform::boxText(*run.window->Text1), QString());
    QCOMPARE(run.window->cita_real, QString());
    QVERIFY(run.recorder.boxes.isEmpty());
    // A quote added again is picked at the next tick.
    run.folder.write("biblio.vlr", lines(library + QStringList{"Nueva"}));
    run.random.draws = {0.5f};
    QCOMPARE(tickAndRead(run), QStringLiteral("Nueva"));
}

void RefreshTest::unacceptedEditReachesSignatureAtNextTick_data() {
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("window open") << false;
    QTest::newRow("after Cancelar") << true;
}

void RefreshTest::unacceptedEditReachesSignatureAtNextTick() {
    QFETCH(bool, cancelled);
    RunningProgram run;
    QVERIFY(startOn(run));
    run.window->bt2->click();
    run.window->conf().estilo->setPlainText(QStringLiteral("Borrador"));
    if (cancelled)
        run.window->conf().Cancelar->click();
    run.random.draws = {CycleDraws()(1)};
    tickAndRead(run);
    QVERIFY(run.folder.read("firma.txt").startsWith("Borrador\r\n---"));
    QCOMPARE(run.folder.read("sign.vlr"), QByteArray("Ana\r\n"));
}

void RefreshTest::timerKeepsTickingWhileConfIsOpen() {
    // Two quotes: after start-up's Q4, the ticks' picks alternate Q5 and Q4.
    RunningProgram run;
    QVERIFY(startOn(run, {"Q4", "Q5"}));
    run.window->show();
    run.window->bt2->click();
    QVERIFY(run.window->conf().isVisible());
    // The test owns this timer object: a short interval lets real ticks arrive.
    run.random.draws = QList<float>(1000, 0.0f);
    QFile::remove(run.folder.file("firma.txt"));
    run.window->reloj1->setInterval(5);
    QTRY_VERIFY(run.folder.exists("firma.txt"));
    run.window->reloj1->stop();
    QVERIFY(QString::fromUtf8(quoteOf(run.folder.read("firma.txt")))
                .contains(QRegularExpression("^Q[45]$")));
}

void RefreshTest::openErrorBoxHoldsTheClock_data() {
    QTest::addColumn<bool>("atStartUp");
    QTest::newRow("library missing at start-up") << true;
    QTest::newRow("library gone at Siguiente") << false;
}

void RefreshTest::openErrorBoxHoldsTheClock() {
    QFETCH(bool, atStartUp);
    RunningProgram run(QDir::tempPath());
    const QByteArray library = lines(TenQuotes);
    run.write("Ana\r\n", library);
    QByteArray firmaBefore;
    if (!atStartUp) {
        QVERIFY(run.start({0.05f}));
        firmaBefore = run.folder.read("firma.txt");
        QVERIFY(!firmaBefore.isEmpty());
    }
    QFile::remove(run.folder.file("biblio.vlr"));

    // While the user reads the box: ten minutes go by, and the library comes
    // back half way through.
    bool ticked = false;
    run.recorder.whileBoxOpen = [&] {
        if (ticked)
            return; // a second box: counted below
        ticked = true;
        for (int minute = 1; minute <= 10; ++minute) {
            if (minute == 5)
                run.folder.write("biblio.vlr", library);
            QVERIFY(!RunningProgram::ends([&] { run.tick(); }));
        }
    };
    run.random.draws = QList<float>(20, 0.05f);
    const bool ended = atStartUp ? !run.start(run.random.draws)
                                 : RunningProgram::ends([&] { run.window->bt1->click(); });
    QVERIFY(ended);
    QVERIFY(ticked);
    QCOMPARE(run.recorder.boxes.size(), 1);
    QCOMPARE(run.recorder.boxes[0].text, QStringLiteral("No se ha encontrado el archivo."));
    QCOMPARE(run.recorder.endings, QList<int>{1});
    QCOMPARE(run.folder.read("firma.txt"), firmaBefore); // none at all after a failed start-up
    QVERIFY(!run.window->reloj1->isActive());
}

void RefreshTest::fiftyThousandTicks() {
    // On a memory file system: 50,000 flushes to a real disk would only time the disk.
    const QString memory = QStringLiteral("/dev/shm");
    RunningProgram run(QFileInfo(memory).isWritable() ? memory : QDir::tempPath());
    QVERIFY(startOn(run));
    run.setInterval(28);
    // Draws of 0 pick the first quote not shown yet: Q1, Q2, ... Q9, then the
    // next cycle Q0, Q1, ...
    run.random.draws = QList<float>(50000 / 28 + 1, 0.0f);
    const size_t heapBefore = static_cast<size_t>(mallinfo2().uordblks);
    size_t heapAfterFirstThousand = 0;
    for (int i = 1; i <= 50000; ++i) {
        run.tick();
        if (i == 1000)
            heapAfterFirstThousand = mallinfo2().uordblks;
    }
    QVERIFY(run.recorder.boxes.isEmpty());
    const int picks = 50000 / 28;
    QCOMPARE(QString::fromUtf8(quoteOf(run.folder.read("firma.txt"))), TenQuotes.at(picks % 10));
    // Memory in use must not grow with the number of ticks.
    const size_t heapAfter = mallinfo2().uordblks;
    QVERIFY2(heapAfter < heapAfterFirstThousand + 256 * 1024,
             qPrintable(QStringLiteral("heap %1 -> %2 -> %3")
                            .arg(heapBefore)
                            .arg(heapAfterFirstThousand)
                            .arg(heapAfter)));
}

QTEST_MAIN(RefreshTest)
#include "tst_refresh.moc"
