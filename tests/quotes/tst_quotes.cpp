// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "platform/TextChannel.h"
#include "quotes/CycleStore.h"
#include "quotes/PickCycle.h"
#include "quotes/QuoteLibrary.h"

#include <QtTest>

#include <algorithm>
#include <set>

using platform::Integer;
using platform::TextChannel;
using testsupport::DataFolder;
using testsupport::errorOf;
using testsupport::lines;
using testsupport::ScriptedRandom;
using testsupport::StateHome;

namespace {

// Every test writes its library under this name inside its own DataFolder.
const QString Library = QStringLiteral("biblio.vlr");

// Each call opens a new input channel, numbered 1, on the folder's library.
TextChannel openLibrary(const DataFolder& folder) {
    return TextChannel(1, folder.path(Library), TextChannel::Mode::Input);
}

// Counts the library into the cycle, as every pick needs first.
Integer countInto(const DataFolder& folder, quotes::PickCycle& cycle) {
    TextChannel channel = openLibrary(folder);
    return quotes::countQuotes(channel, cycle);
}

// One pick on a copy of the cycle for each of its choices: what a pick may show
// now, in the order the draws name them.
QStringList choicesOf(const DataFolder& folder, Integer lineas, const quotes::PickCycle& cycle) {
    // Works on a copy per choice, so the caller's cycle is left as it was.
    QStringList shown;
    const int choices = cycle.choices();
    for (int choice = 0; choice < choices; ++choice) {
        quotes::PickCycle probe = cycle;
        // The draw sits in the middle of the choice's slice of [0, 1): with 3 choices, choice 1
        // draws 0.5.
        ScriptedRandom random({(choice + 0.5f) / choices});
        Integer last = 0;
        TextChannel channel = openLibrary(folder);
        const quotes::RandomPick pick = quotes::pickRandom(channel, lineas, last, random, probe);
        if (pick.outcome != quotes::Pick::Shown)
            return {QStringLiteral("<no pick for choice %1>").arg(choice)};
        shown << pick.quote;
    }
    return shown;
}

} // namespace

class QuoteLibraryTest : public QObject {
    Q_OBJECT

private slots:
    void stepping_data();
    void stepping();
    void steppingWrapsAfterTheLargestList();
    void counting_data();
    void counting();
    void countingLimits_data();
    void countingLimits();
    void stepWrapsAfterTheLastCountableLine_data();
    void stepWrapsAfterTheLastCountableLine();
    void picksMapDrawsEvenlyOntoQuotes_data();
    void picksMapDrawsEvenlyOntoQuotes();
    void everyQuoteOnceBeforeAnyAgain_data();
    void everyQuoteOnceBeforeAnyAgain();
    void mismoIsThePickedLine();
    void terminatorsOnlyPickNothing();
    void shrunkLibraryIsReported();
    void realDrawsStayBelowOne();
    void hashesStayTheSame();
    void badStateStartsAfresh_data();
    void badStateStartsAfresh();
    void unwritableStateIsNoError_data();
    void unwritableStateIsNoError();
    void twoFoldersTwoCycles();
    void fullLibraryStateIsSmall();
};

void QuoteLibraryTest::stepping_data() {
    QTest::addColumn<QStringList>("library");
    // "<unchanged>" means stepNext returned nothing, so the box kept what it held before.
    QTest::addColumn<QStringList>("shown"); // what the box holds after each step

    const QString none = QStringLiteral("<unchanged>");
    // Stepping stops at the first line that is exactly "-.-": lines after it are never shown, and
    // "-.- " with a blank is an ordinary quote.
    QTest::newRow("terminated list wraps to line 1")
        << QStringList{"A", "B", "C", "-.-"} << QStringList{"A", "B", "C", "A", "B"};
    QTest::newRow("two quotes") << QStringList{"A", "B", "-.-"} << QStringList{"A", "B", "A"};
    QTest::newRow("terminator first: list empty")
        << QStringList{"-.-", "A", "B", "C", "D"} << QStringList{none, none, none};
    QTest::newRow("single quote without terminator")
        << QStringList{"A"} << QStringList{"A", "A", "A"};
    QTest::newRow("terminator alone") << QStringList{"-.-"} << QStringList{none, none};
    QTest::newRow("no terminator: every line, then wrap")
        << QStringList{"A", "B", "C"} << QStringList{"A", "B", "C", "A"};
    QTest::newRow("empty line is an empty quote")
        << QStringList{"A", "", "B", "-.-"} << QStringList{"A", "", "B", "A"};
    QTest::newRow("only the first terminator counts")
        << QStringList{"A", "B", "-.-", "C", "-.-"} << QStringList{"A", "B", "A"};
    QTest::newRow("terminator with a blank is a quote")
        << QStringList{"-.- ", "A"} << QStringList{"-.- ", "A", "-.- "};
    QTest::newRow("empty file") << QStringList{} << QStringList{none, none};
}

void QuoteLibraryTest::stepping() {
    QFETCH(QStringList, library);
    QFETCH(QStringList, shown);
    DataFolder folder;
    folder.write(Library, lines(library));

    Integer position = 0;
    QString box = QStringLiteral("<unchanged>");
    for (int step = 0; step < shown.size(); ++step) {
        TextChannel channel = openLibrary(folder);
        if (const std::optional<QString> quote = quotes::stepNext(channel, position))
            box = *quote;
        QCOMPARE(box, shown.at(step));
    }
}

// A list of 32767 lines, the most a library holds: the step after its last
// line shows line 1, as after any other list.
void QuoteLibraryTest::steppingWrapsAfterTheLargestList() {
    // Every line is numbered so the quote shown names its line.
    QByteArray bytes;
    for (int line = 1; line <= 32767; ++line)
        bytes += "q" + QByteArray::number(line) + "\r\n";
    DataFolder folder;
    folder.write(Library, bytes);

    // Just before the last line: the first step shows q32767 at position 32767, then the next
    // wraps to q1 at position 1.
    Integer position = 32766;
    for (const auto& [text, line] : {std::pair{"q32767", 32767}, {"q1", 1}, {"q2", 2}}) {
        TextChannel channel = openLibrary(folder);
        const std::optional<QString> quote = quotes::stepNext(channel, position);
        QVERIFY(quote);
        QCOMPARE(*quote, QLatin1String(text));
        QCOMPARE(position.value(), line);
    }
}

void QuoteLibraryTest::counting_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("showable");

    // Counting, unlike stepping, does not stop at the terminator: every line except those that are
    // exactly "-.-" counts, so "-.-" followed by four lines gives 4.
    QTest::newRow("quotes and terminator") << lines({"A", "B", "C", "-.-"}) << 3;
    QTest::newRow("lines after the terminator count") << lines({"-.-", "A", "B", "C", "D"}) << 4;
    QTest::newRow("terminators only") << lines({"-.-", "-.-"}) << 0;
    QTest::newRow("last line without end") << QByteArray("A\r\nB") << 2;
    // A lone CR and a lone LF each end a line, like CR LF.
    QTest::newRow("lone CR and LF") << QByteArray("A\rB\nC\r\n-.-") << 3;
    QTest::newRow("empty lines are quotes") << QByteArray("\r\n\r\n") << 2;
}

void QuoteLibraryTest::counting() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, showable);
    DataFolder folder;
    folder.write(Library, bytes);
    TextChannel channel = openLibrary(folder);
    QCOMPARE(quotes::countQuotes(channel).value(), showable);
}

void QuoteLibraryTest::countingLimits_data() {
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("error");
    // errorOf yields the error code raised by the call, 0 when none; the empty library and a
    // 32768th line each raise their own code.
    QTest::newRow("empty library") << 0 << 62;
    QTest::newRow("32767 lines") << 32767 << 0;
    QTest::newRow("32768 lines") << 32768 << 6;
}

void QuoteLibraryTest::countingLimits() {
    QFETCH(int, lineCount);
    QFETCH(int, error);
    DataFolder folder;
    folder.write(Library, QByteArray("q\r\n").repeated(lineCount));
    // Read only when no error was raised; -1 would show a count that never ran.
    int counted = -1;
    QCOMPARE(errorOf([&] {
                 TextChannel channel = openLibrary(folder);
                 counted = quotes::countQuotes(channel).value();
             }),
             error);
    if (error == 0)
        QCOMPARE(counted, lineCount);
}

void QuoteLibraryTest::stepWrapsAfterTheLastCountableLine_data() {
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<bool>("terminated");
    QTest::newRow("32767 lines") << 32767 << false;
    QTest::newRow("32766 lines and the terminator") << 32766 << true;
    QTest::newRow("grown to 32770 lines since the count") << 32770 << false;
}

void QuoteLibraryTest::stepWrapsAfterTheLastCountableLine() {
    QFETCH(int, lineCount);
    QFETCH(bool, terminated);
    QByteArray bytes;
    for (int n = 1; n <= lineCount; ++n)
        bytes += "L" + QByteArray::number(n) + "\r\n";
    if (terminated)
        bytes += "-.-\r\n";
    DataFolder folder;
    folder.write(Library, bytes);

    // For 32770 lines this is 32767, so position starts at 32766 and the first step shows L32767.
    const int last = std::min(lineCount, 32767);
    Integer position = static_cast<long long>(last - 1);
    QStringList shown;
    for (int step = 0; step < 3; ++step) {
        TextChannel channel = openLibrary(folder);
        const std::optional<QString> quote = quotes::stepNext(channel, position);
        QVERIFY(quote);
        shown << *quote;
    }
    QCOMPARE(shown, (QStringList{QStringLiteral("L%1").arg(last), "L1", "L2"}));
    // After L<last>, L1 and L2 the position is back at 2.
    QCOMPARE(position.value(), 2);
}

void QuoteLibraryTest::picksMapDrawsEvenlyOntoQuotes_data() {
    QTest::addColumn<float>("draw");
    QTest::addColumn<QString>("quote");
    // Three quotes: each third of [0, 1) names one of them, the terminator none.
    QTest::newRow("0") << 0.0f << "A";
    // With 3 quotes the draw times 3 names the slice: 0.3333 falls in the first, 0.3334 in the
    // second.
    QTest::newRow("just below 1/3") << 0.3333f << "A";
    QTest::newRow("just above 1/3") << 0.3334f << "B";
    QTest::newRow("just below 2/3") << 0.6666f << "B";
    QTest::newRow("just above 2/3") << 0.6667f << "C";
    // The largest float below 1 must still land on the last quote, never past it.
    QTest::newRow("largest draw") << 0.99999994f << "C";
}

void QuoteLibraryTest::picksMapDrawsEvenlyOntoQuotes() {
    QFETCH(float, draw);
    QFETCH(QString, quote);
    DataFolder folder;
    folder.write(Library, lines({"A", "B", "C", "-.-"}));
    quotes::PickCycle cycle;
    // pickRandom needs the cycle counted first; the terminator is not among the 3.
    QCOMPARE(countInto(folder, cycle).value(), 3);
    ScriptedRandom random({draw});
    Integer last = 0;
    TextChannel channel = openLibrary(folder);
    const quotes::RandomPick pick = quotes::pickRandom(channel, 3, last, random, cycle);
    QCOMPARE(pick.outcome, quotes::Pick::Shown);
    QCOMPARE(pick.quote, quote);
    // One reseed per pick, before the draw it makes.
    QCOMPARE(random.reseeds, 1); // reseeded before the draw
}

void QuoteLibraryTest::everyQuoteOnceBeforeAnyAgain_data() {
    QTest::addColumn<QStringList>("library");
    // In order: "+X" adds the line X at the end of the library, "-X" removes
    // the first line X, "X=Y" turns the first line X into Y, "!" is a restart
    // (a new cycle object taking up what the state file kept), and "A B C > B"
    // is a pick that could show A, B or C (each line once, in file order, as
    // the draws name them) and shows B.
    QTest::addColumn<QStringList>("script");

    // A single quote is shown again at once, since every cycle of one quote holds it.
    QTest::newRow("one quote") << QStringList{"A"} << QStringList{"A > A", "A > A", "A > A"};
    QTest::newRow("two quotes alternate across cycles")
        << QStringList{"A", "B"} << QStringList{"A B > B", "A > A", "B > B", "A > A", "B > B"};
    QTest::newRow("six quotes, two cycles")
        << QStringList{"Q1", "Q2", "Q3", "Q4", "Q5", "Q6"}
        << QStringList{"Q1 Q2 Q3 Q4 Q5 Q6 > Q3", "Q1 Q2 Q4 Q5 Q6 > Q6", "Q1 Q2 Q4 Q5 > Q1",
                       "Q2 Q4 Q5 > Q4", "Q2 Q5 > Q5", "Q2 > Q2",
                       // the new cycle: everything but the quote just shown
                       "Q1 Q3 Q4 Q5 Q6 > Q5", "Q1 Q2 Q3 Q4 Q6 > Q1", "Q2 Q3 Q4 Q6 > Q6",
                       "Q2 Q3 Q4 > Q2", "Q3 Q4 > Q4", "Q3 > Q3"};
    QTest::newRow("terminator in the middle")
        << QStringList{"A", "B", "-.-", "C", "D"}
        << QStringList{"A B C D > C", "A B D > A", "B D > D", "B > B", "A C D > D"};
    // Identical lines share one text, so showing one A removes both from the cycle, and the next
    // cycle offers both again.
    QTest::newRow("identical lines count once")
        << QStringList{"A", "B", "A", "C"}
        << QStringList{"A B A C > A", "B C > C", "B > B", "A A C > C", "A B A > B", "A A > A"};
    // With one text in the library each pick ends the cycle, so the next pick offers it again.
    QTest::newRow("one text on every line")
        << QStringList{"A", "-.-", "A"} << QStringList{"A A > A", "A A > A", "A A > A"};
    QTest::newRow("a line added mid-cycle joins it")
        << QStringList{"A", "B", "C"}
        << QStringList{"A B C > B", "+D", "A C D > D", "A C > A", "+B", "C > C", "A B D B > A"};
    QTest::newRow("a line removed mid-cycle is gone")
        << QStringList{"A", "B", "C", "D"}
        << QStringList{"A B C D > A", "-C", "B D > D", "B > B", "A D > A"};
    QTest::newRow("removing the last unshown line ends the cycle")
        << QStringList{"A", "B", "C"} << QStringList{"A B C > A", "B C > B", "-C", "A > A"};
    // The cycle keeps texts rather than lines, so A removed and added back still counts as shown.
    QTest::newRow("a shown quote removed and added again stays shown")
        << QStringList{"A", "B", "C"} << QStringList{"A B C > A", "-A", "+A", "B C > C"};
    QTest::newRow("lines changed in place")
        << QStringList{"A", "B", "C"}
        << QStringList{"A B C > A", "A=D", "D B C > B", "C=A", "D > D", "B A > A"};
    QTest::newRow("shrunk, then grown back")
        << QStringList{"A", "B", "C", "D"}
        << QStringList{"A B C D > D", "-D", "A B C > A", "+D", "B C > B", "C > C", "A B D > D"};

    QTest::newRow("restarts go on with the cycle")
        << QStringList{"Q1", "Q2", "Q3", "Q4", "Q5", "Q6"}
        << QStringList{"Q1 Q2 Q3 Q4 Q5 Q6 > Q3",
                       "!",
                       "Q1 Q2 Q4 Q5 Q6 > Q6",
                       "Q1 Q2 Q4 Q5 > Q1",
                       "!",
                       "!",
                       "Q2 Q4 Q5 > Q4",
                       "Q2 Q5 > Q5",
                       "!",
                       "Q2 > Q2",
                       "!",
                       "Q1 Q3 Q4 Q5 Q6 > Q5"};
    // After a cycle ends, the next one leaves out the last quote shown, even across a restart.
    QTest::newRow("a restart between cycles: the new one not with the last quote")
        << QStringList{"A", "B", "C"}
        << QStringList{"A B C > B", "A C > C", "A > A", "!", "B C > C", "!", "A B > A"};
    QTest::newRow("quotes added and removed between runs")
        << QStringList{"A", "B", "C", "D"}
        << QStringList{"A B C D > B", "!",       "-C", "+E",    "A D E > E", "!",        "-B",
                       "+B",          "A D > D", "!",  "A > A", "!",         "D E B > B"};
    QTest::newRow("identical lines and terminators across a restart")
        << QStringList{"A", "-.-", "B", "A"}
        << QStringList{"A B A > A", "!", "B > B", "!", "A A > A"};
    // A restart with no state file yet restores nothing and starts a fresh cycle.
    QTest::newRow("a restart before the first pick")
        << QStringList{"A", "B"} << QStringList{"!", "A B > B", "!", "A > A"};
}

void QuoteLibraryTest::everyQuoteOnceBeforeAnyAgain() {
    QFETCH(QStringList, library);
    QFETCH(QStringList, script);
    StateHome state;
    DataFolder folder;
    folder.write(Library, lines(library));
    quotes::PickCycle cycle;
    for (const QString& step : script) {
        // restore must succeed exactly when the state file exists, and the restored cycle takes
        // over from the one in memory.
        if (step == QStringLiteral("!")) {
            quotes::CycleStore store(folder.path());
            quotes::PickCycle restarted;
            QCOMPARE(store.restore(restarted), QFileInfo::exists(store.path()));
            cycle = restarted;
            continue;
        }
        if (!step.contains(QLatin1Char('>'))) {
            // Edits rewrite the whole library file; removeOne and indexOf act on the first
            // matching line only.
            if (step.startsWith('+'))
                library << step.mid(1);
            else if (step.startsWith('-'))
                library.removeOne(step.mid(1));
            else
                library[library.indexOf(step.section('=', 0, 0))] = step.section('=', 1);
            folder.write(Library, lines(library));
            continue;
        }
        const QStringList expected = step.section(QStringLiteral(" > "), 0, 0).split(' ');
        const QString pick = step.section(QStringLiteral(" > "), 1);

        // The count must equal the library lines minus those that are exactly the terminator.
        const Integer lineas = countInto(folder, cycle);
        QCOMPARE(lineas.value(), library.size() - library.count(QStringLiteral("-.-")));
        // The choices are checked before the real pick, on copies, so they show what the pick
        // could have shown.
        QCOMPARE(choicesOf(folder, lineas, cycle), expected);

        // The draw lands mid-slice of the wanted choice: for "A B C > B" it is (1 + 0.5) / 3 =
        // 0.5.
        const int choice = expected.indexOf(pick);
        QVERIFY2(choice >= 0, qPrintable(step));
        ScriptedRandom random({(choice + 0.5f) / expected.size()});
        Integer last = 0;
        TextChannel channel = openLibrary(folder);
        const quotes::RandomPick picked = quotes::pickRandom(channel, lineas, last, random, cycle);
        QCOMPARE(picked.outcome, quotes::Pick::Shown);
        QCOMPARE(picked.quote, pick);
        // One draw and one reseed per pick, however many lines the cycle skips.
        QCOMPARE(random.drawn, 1);
        QCOMPARE(random.reseeds, 1);
        // As the program does after every random pick.
        QVERIFY(quotes::CycleStore(folder.path()).save(cycle));
    }
}

void QuoteLibraryTest::mismoIsThePickedLine() {
    DataFolder folder;
    // The terminators are not quotes, so A, B and C are the 3 lines a pick may show.
    folder.write(Library, lines({"-.-", "A", "B", "-.-", "C"}));
    quotes::PickCycle cycle;
    Integer mismo = 0;
    QStringList shown;
    QList<int> picks;
    // The third of three choices, then the second of the two left.
    ScriptedRandom random({0.9f, 0.9f});
    for (int pick = 0; pick < 2; ++pick) {
        QCOMPARE(countInto(folder, cycle).value(), 3);
        TextChannel channel = openLibrary(folder);
        const quotes::RandomPick picked = quotes::pickRandom(channel, 3, mismo, random, cycle);
        QCOMPARE(picked.outcome, quotes::Pick::Shown);
        shown << picked.quote;
        picks << mismo.value();
    }
    QCOMPARE(shown, (QStringList{"C", "B"}));
    // C is the third and B the second showable line, so mismo receives 3 and then 2, not their
    // places in the file.
    QCOMPARE(picks, (QList<int>{3, 2})); // their places among the lines a pick may show
}

void QuoteLibraryTest::terminatorsOnlyPickNothing() {
    DataFolder folder;
    folder.write(Library, lines({"-.-"}));
    quotes::PickCycle cycle;
    QCOMPARE(countInto(folder, cycle).value(), 0);
    ScriptedRandom random;
    Integer last = 0;
    TextChannel channel = openLibrary(folder);
    // With nothing to show the pick returns NothingToShow with an empty quote and never draws.
    const quotes::RandomPick pick = quotes::pickRandom(channel, 0, last, random, cycle);
    QCOMPARE(pick.outcome, quotes::Pick::NothingToShow);
    QCOMPARE(pick.quote, QString());
    QCOMPARE(random.drawn, 0);
}

void QuoteLibraryTest::shrunkLibraryIsReported() {
    DataFolder folder;
    folder.write(Library, lines({"A", "B", "C", "D"}));
    quotes::PickCycle cycle;
    QCOMPARE(countInto(folder, cycle).value(), 4);
    // The count still says 4 lines, so the pick looks for a fourth showable line the file no
    // longer has.
    folder.write(Library, lines({"A", "-.-"})); // shorter by the time of the pick
    ScriptedRandom random({0.9f});              // the fourth line
    Integer last = 0;
    {
        TextChannel channel = openLibrary(folder);
        const quotes::RandomPick pick = quotes::pickRandom(channel, 4, last, random, cycle);
        // The shrunk file is reported as LibraryShrank, with nothing shown.
        QCOMPARE(pick.outcome, quotes::Pick::LibraryShrank);
        QCOMPARE(pick.quote, QString());
    }

    // Nothing was shown, so D is still to come in this cycle.
    folder.write(Library, lines({"A", "B", "C", "D"}));
    countInto(folder, cycle);
    // Nothing was marked shown, so after a recount all four choices remain.
    QCOMPARE(choicesOf(folder, 4, cycle), (QStringList{"A", "B", "C", "D"}));
}

// Uses the real random source, not ScriptedRandom.
void QuoteLibraryTest::realDrawsStayBelowOne() {
    platform::RandomSource& random = platform::randomSource();
    float lowest = 1.0f;
    float highest = 0.0f;
    for (int i = 0; i < 100000; ++i) {
        // Reseeded before every draw, as a pick does.
        random.reseed();
        const float r = random.draw();
        QVERIFY2(r >= 0.0f && r < 1.0f, qPrintable(QString::number(r)));
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    // Reseeding from the clock before every draw must still spread the draws.
    QVERIFY(lowest < 0.01f);
    QVERIFY(highest > 0.99f);
}

namespace {

// One pick through the library as the program makes it after a count: the
// draw names the choice, and the cycle is saved.
QString pickAndSave(const DataFolder& folder, quotes::PickCycle& cycle, float draw) {
    // Counts first, as pickRandom requires; the save result is ignored here.
    const Integer lineas = countInto(folder, cycle);
    ScriptedRandom random({draw});
    Integer last = 0;
    TextChannel channel = openLibrary(folder);
    const quotes::RandomPick pick = quotes::pickRandom(channel, lineas, last, random, cycle);
    quotes::CycleStore(folder.path()).save(cycle);
    return pick.quote;
}

// The state file of a folder whose cycle has shown A of A, B, C.
QByteArray stateAfterA(const DataFolder& folder) {
    quotes::PickCycle cycle;
    // A draw of 0 takes the first choice; an empty result marks the failure, which callers check.
    if (pickAndSave(folder, cycle, 0.0f) != QStringLiteral("A"))
        return {};
    return testsupport::readBytes(quotes::CycleStore(folder.path()).path());
}

} // namespace

void QuoteLibraryTest::hashesStayTheSame() {
    // The hashes outlive the run in the state file: a change here loses every
    // user's cycle once, so it must be made on purpose.
    QCOMPARE(quotes::PickCycle::hashOf(""), Q_UINT64_C(0x07af274d10f84a5f));
    QCOMPARE(quotes::PickCycle::hashOf("Más vale tarde que nunca."),
             Q_UINT64_C(0x36da111bbc1d59a9));
    // One trailing blank or one more byte must change the hash.
    QVERIFY(quotes::PickCycle::hashOf("A") != quotes::PickCycle::hashOf("A "));
    QVERIFY(quotes::PickCycle::hashOf(QByteArray(8, 'a')) !=
            quotes::PickCycle::hashOf(QByteArray(9, 'a')));
    // Short lines whose little-endian value is their own length (01, 02 00,
    // ...) once hashed like the empty line, and were shown as one quote.
    std::set<std::uint64_t> hashes;
    // Lengths 0 to 7 with the first byte set to the length, plus two 8-byte lines: all 10 must
    // hash apart.
    for (qsizetype length = 0; length < 8; ++length) {
        QByteArray line(length, '\0');
        if (length > 0)
            line[0] = char(length);
        hashes.insert(quotes::PickCycle::hashOf(line));
    }
    hashes.insert(quotes::PickCycle::hashOf(QByteArray(8, '\0')));
    hashes.insert(quotes::PickCycle::hashOf(QByteArray("\x08\0\0\0\0\0\0\0", 8)));
    QCOMPARE(hashes.size(), size_t(10));

    quotes::PickCycle cycle;
    // A count sees "" and "\x01"; once "" is shown, the recount must leave one choice, the second
    // line, because both texts hash apart.
    cycle.startCount();
    cycle.see("");
    cycle.see(QByteArray("\x01"));
    cycle.shown("");
    cycle.startCount();
    cycle.see("");
    cycle.see(QByteArray("\x01"));
    QCOMPARE(cycle.choices(), 1);
    QCOMPARE(cycle.lineOf(0), 2);
}

void QuoteLibraryTest::badStateStartsAfresh_data() {
    QTest::addColumn<QString>("damage");
    for (const char* damage : {"missing", "empty", "short", "foreign", "another version",
                               "one byte changed", "cut short by a hash", "grown by a byte",
                               "another folder's", "a folder in its place", "unsorted"})
        QTest::newRow(damage) << QString::fromLatin1(damage);
}

void QuoteLibraryTest::badStateStartsAfresh() {
    QFETCH(QString, damage);
    StateHome state;
    DataFolder other;
    other.write(Library, lines({"A", "B", "C"}));
    // The other folder's state is made first so the "another folder's" case has real bytes of the
    // same shape.
    const QByteArray othersState = stateAfterA(other);
    DataFolder folder;
    folder.write(Library, lines({"A", "B", "C"}));
    QByteArray bytes = stateAfterA(folder);
    QVERIFY(!bytes.isEmpty());
    const QString path = quotes::CycleStore(folder.path()).path();
    // The file is removed so each case writes its damage from scratch, and "missing" leaves none.
    QVERIFY(QFile::remove(path));

    if (damage == "empty")
        bytes.clear();
    else if (damage == "short")
        bytes.truncate(30);
    else if (damage == "foreign")
        bytes = "[Desktop Entry]\nName=Frasalinda\n";
    else if (damage == "another version")
        bytes[8] = 1; // the version before the text hash changed
    else if (damage == "one byte changed")
        bytes[bytes.size() - 12] ^= 0x01;
    else if (damage == "cut short by a hash")
        bytes.chop(8);
    else if (damage == "grown by a byte")
        bytes += '\0';
    else if (damage == "another folder's")
        bytes = othersState;
    else if (damage == "unsorted")
        bytes = quotes::CycleStore::encode(
            {{3, 2}, 2}, quotes::CycleStore::keyOf(QFileInfo(folder.path()).canonicalFilePath()));
    if (damage == "a folder in its place")
        QVERIFY(QDir().mkpath(path));
    else if (damage != "missing")
        testsupport::writeBytes(path, bytes);

    quotes::CycleStore store(folder.path());
    quotes::PickCycle cycle;
    // Every damaged or misplaced state must fail to restore and leave the cycle fresh.
    QVERIFY(!store.restore(cycle));
    // Fresh: A may come again, first among the three.
    countInto(folder, cycle);
    QCOMPARE(cycle.choices(), 3);
    // Saving after the pick writes the state anew.
    QCOMPARE(pickAndSave(folder, cycle, 0.0f), QStringLiteral("A"));
    if (damage == "a folder in its place")
        return; // the place stays taken; the cycle simply is not kept
    // Written again whole: a restart goes on from it.
    quotes::PickCycle restarted;
    // The rewritten file restores, and with A shown the recount leaves 2 choices.
    QVERIFY(store.restore(restarted));
    countInto(folder, restarted);
    QCOMPARE(restarted.choices(), 2);
}

void QuoteLibraryTest::unwritableStateIsNoError_data() {
    QTest::addColumn<QString>("place");
    // Three ways the state place cannot be used; each must leave the picks working.
    QTest::newRow("the state home is a file") << QStringLiteral("file");
    QTest::newRow("our folder in it is a file") << QStringLiteral("folder is a file");
    QTest::newRow("no state home at all") << QStringLiteral("none");
}

void QuoteLibraryTest::unwritableStateIsNoError() {
    QFETCH(QString, place);
    StateHome state;
    DataFolder folder;
    folder.write(Library, lines({"A", "B", "C"}));
    if (place == "file") {
        testsupport::writeBytes(state.path() + "/home", "x");
        // Both variables point at a plain file, so no state folder can be made under it.
        qputenv("XDG_STATE_HOME", QFile::encodeName(state.path() + "/home"));
        qputenv("LOCALAPPDATA", QFile::encodeName(state.path() + "/home"));
    } else if (place == "folder is a file") {
        // Both spellings of the program's folder name are taken by files.
        testsupport::writeBytes(state.path() + "/frasalinda", "x");
        testsupport::writeBytes(state.path() + "/Frasalinda", "x");
    } else {
        qunsetenv("XDG_STATE_HOME");
        qunsetenv("LOCALAPPDATA");
    }
    const QByteArray home = qgetenv("HOME");
    // HOME is put back when the test ends, whatever happens, so later tests keep it.
    const auto restoreHome = qScopeGuard([&home] { qputenv("HOME", home); });
    if (place == "none")
        qunsetenv("HOME");
    quotes::CycleStore store(folder.path());
    quotes::PickCycle cycle;
    QVERIFY(!store.restore(cycle));
    const Integer lineas = countInto(folder, cycle);
    ScriptedRandom random({0.0f});
    Integer last = 0;
    TextChannel channel = openLibrary(folder);
    QCOMPARE(quotes::pickRandom(channel, lineas, last, random, cycle).quote, QStringLiteral("A"));
    // save reports failure by returning false, not by throwing.
    QVERIFY(!store.save(cycle)); // and nothing thrown
    // The data folder must not be used as a fallback place for the state.
    QCOMPARE(folder.entries(), QStringList{Library});
}

void QuoteLibraryTest::twoFoldersTwoCycles() {
    StateHome state;
    DataFolder first;
    first.write(Library, lines({"A", "B", "C"}));
    DataFolder second;
    second.write(Library, lines({"A", "B", "C"}));
    quotes::PickCycle one, two;
    // Same content in two folders, yet separate cycles: first shows A, second shows C (0.99 names
    // the third), and first then gives B because A is already shown there.
    QCOMPARE(pickAndSave(first, one, 0.0f), QStringLiteral("A"));
    QCOMPARE(pickAndSave(second, two, 0.99f), QStringLiteral("C"));
    QCOMPARE(pickAndSave(first, one, 0.0f), QStringLiteral("B"));

    // The same folder through a symbolic link is the same folder (where the
    // system has them: Windows makes a shortcut).
    QString link = state.path() + QStringLiteral("/link");
    // Where no symbolic link can be made, the plain path stands in and the check holds trivially.
    if (!QFile::link(first.path(), link) || !QFileInfo(link).isSymLink())
        link = first.path();
    QCOMPARE(quotes::CycleStore(link).path(), quotes::CycleStore(first.path()).path());
    QVERIFY(quotes::CycleStore(first.path()).path() != quotes::CycleStore(second.path()).path());
    // Nothing of it in the data folders.
    QCOMPARE(first.entries(), QStringList{Library});
    QCOMPARE(second.entries(), QStringList{Library});

    quotes::PickCycle again;
    // The first folder's state through the link has A and B shown, leaving C; the second has C
    // shown, leaving A and B.
    QVERIFY(quotes::CycleStore(link).restore(again));
    countInto(first, again);
    QCOMPARE(choicesOf(first, 3, again), QStringList{"C"});
    QVERIFY(quotes::CycleStore(second.path()).restore(again));
    countInto(second, again);
    QCOMPARE(choicesOf(second, 3, again), (QStringList{"A", "B"}));
}

void QuoteLibraryTest::fullLibraryStateIsSmall() {
    StateHome state;
    DataFolder folder;
    QStringList library;
    quotes::PickCycle::Memory memory;
    // 32767 quotes, the largest library, with all but the last marked shown.
    for (int i = 1; i <= 32767; ++i) {
        library << QStringLiteral("Cita %1").arg(i);
        // Every quote but the last shown.
        if (i < 32767)
            memory.shown.push_back(quotes::PickCycle::hashOf(library.last().toUtf8()));
    }
    // last is the hash of "Cita 1", the first one pushed.
    memory.last = memory.shown.front();
    // The list is sorted before restoring, as an unsorted list is rejected on restore.
    std::sort(memory.shown.begin(), memory.shown.end());
    folder.write(Library, lines(library));
    quotes::PickCycle cycle;
    cycle.restore(memory);

    quotes::CycleStore store(folder.path());
    QVERIFY(store.save(cycle));
    // Under 300 KiB for nearly 32767 hashes.
    QVERIFY(QFileInfo(store.path()).size() < 300 * 1024);
    quotes::PickCycle restarted;
    QVERIFY(store.restore(restarted));
    // The memory must come back unchanged after a save and restore.
    QCOMPARE(restarted.memory(), memory);
    const Integer lineas = countInto(folder, restarted);
    // Only the one quote never shown is left to pick.
    QCOMPARE(choicesOf(folder, lineas, restarted), QStringList{"Cita 32767"});
}

QTEST_GUILESS_MAIN(QuoteLibraryTest)
#include "tst_quotes.moc"
