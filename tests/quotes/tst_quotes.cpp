// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "platform/TextChannel.h"
#include "quotes/PickCycle.h"
#include "quotes/QuoteLibrary.h"

#include <QtTest>

using platform::Integer;
using platform::TextChannel;
using testsupport::DataFolder;
using testsupport::errorOf;
using testsupport::lines;
using testsupport::ScriptedRandom;

namespace {

const QString Library = QStringLiteral("biblio.vlr");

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
    QStringList shown;
    const int choices = cycle.choices();
    for (int choice = 0; choice < choices; ++choice) {
        quotes::PickCycle probe = cycle;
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
};

void QuoteLibraryTest::stepping_data() {
    QTest::addColumn<QStringList>("library");
    QTest::addColumn<QStringList>("shown"); // what the box holds after each step

    const QString none = QStringLiteral("<unchanged>");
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
    QByteArray bytes;
    for (int line = 1; line <= 32767; ++line)
        bytes += "q" + QByteArray::number(line) + "\r\n";
    DataFolder folder;
    folder.write(Library, bytes);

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

    QTest::newRow("quotes and terminator") << lines({"A", "B", "C", "-.-"}) << 3;
    QTest::newRow("lines after the terminator count") << lines({"-.-", "A", "B", "C", "D"}) << 4;
    QTest::newRow("terminators only") << lines({"-.-", "-.-"}) << 0;
    QTest::newRow("last line without end") << QByteArray("A\r\nB") << 2;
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
    QTest::newRow("empty library") << 0 << 62;
    QTest::newRow("32767 lines") << 32767 << 0;
    QTest::newRow("32768 lines") << 32768 << 6;
}

void QuoteLibraryTest::countingLimits() {
    QFETCH(int, lineCount);
    QFETCH(int, error);
    DataFolder folder;
    folder.write(Library, QByteArray("q\r\n").repeated(lineCount));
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
    QCOMPARE(position.value(), 2);
}

void QuoteLibraryTest::picksMapDrawsEvenlyOntoQuotes_data() {
    QTest::addColumn<float>("draw");
    QTest::addColumn<QString>("quote");
    // Three quotes: each third of [0, 1) names one of them, the terminator none.
    QTest::newRow("0") << 0.0f << "A";
    QTest::newRow("just below 1/3") << 0.3333f << "A";
    QTest::newRow("just above 1/3") << 0.3334f << "B";
    QTest::newRow("just below 2/3") << 0.6666f << "B";
    QTest::newRow("just above 2/3") << 0.6667f << "C";
    QTest::newRow("largest draw") << 0.99999994f << "C";
}

void QuoteLibraryTest::picksMapDrawsEvenlyOntoQuotes() {
    QFETCH(float, draw);
    QFETCH(QString, quote);
    DataFolder folder;
    folder.write(Library, lines({"A", "B", "C", "-.-"}));
    quotes::PickCycle cycle;
    QCOMPARE(countInto(folder, cycle).value(), 3);
    ScriptedRandom random({draw});
    Integer last = 0;
    TextChannel channel = openLibrary(folder);
    const quotes::RandomPick pick = quotes::pickRandom(channel, 3, last, random, cycle);
    QCOMPARE(pick.outcome, quotes::Pick::Shown);
    QCOMPARE(pick.quote, quote);
    QCOMPARE(random.reseeds, 1); // reseeded before the draw
}

void QuoteLibraryTest::everyQuoteOnceBeforeAnyAgain_data() {
    QTest::addColumn<QStringList>("library");
    // In order: "+X" adds the line X at the end of the library, "-X" removes
    // the first line X, "X=Y" turns the first line X into Y, and "A B C > B"
    // is a pick that could show A, B or C (each line once, in file order, as
    // the draws name them) and shows B.
    QTest::addColumn<QStringList>("script");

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
    QTest::newRow("identical lines count once")
        << QStringList{"A", "B", "A", "C"}
        << QStringList{"A B A C > A", "B C > C", "B > B", "A A C > C", "A B A > B", "A A > A"};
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
    QTest::newRow("a shown quote removed and added again stays shown")
        << QStringList{"A", "B", "C"} << QStringList{"A B C > A", "-A", "+A", "B C > C"};
    QTest::newRow("lines changed in place")
        << QStringList{"A", "B", "C"}
        << QStringList{"A B C > A", "A=D", "D B C > B", "C=A", "D > D", "B A > A"};
    QTest::newRow("shrunk, then grown back")
        << QStringList{"A", "B", "C", "D"}
        << QStringList{"A B C D > D", "-D", "A B C > A", "+D", "B C > B", "C > C", "A B D > D"};
}

void QuoteLibraryTest::everyQuoteOnceBeforeAnyAgain() {
    QFETCH(QStringList, library);
    QFETCH(QStringList, script);
    DataFolder folder;
    folder.write(Library, lines(library));
    quotes::PickCycle cycle;
    for (const QString& step : script) {
        if (!step.contains(QLatin1Char('>'))) {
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

        const Integer lineas = countInto(folder, cycle);
        QCOMPARE(lineas.value(), library.size() - library.count(QStringLiteral("-.-")));
        QCOMPARE(choicesOf(folder, lineas, cycle), expected);

        const int choice = expected.indexOf(pick);
        QVERIFY2(choice >= 0, qPrintable(step));
        ScriptedRandom random({(choice + 0.5f) / expected.size()});
        Integer last = 0;
        TextChannel channel = openLibrary(folder);
        const quotes::RandomPick picked = quotes::pickRandom(channel, lineas, last, random, cycle);
        QCOMPARE(picked.outcome, quotes::Pick::Shown);
        QCOMPARE(picked.quote, pick);
        QCOMPARE(random.drawn, 1);
        QCOMPARE(random.reseeds, 1);
    }
}

void QuoteLibraryTest::mismoIsThePickedLine() {
    DataFolder folder;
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
    folder.write(Library, lines({"A", "-.-"})); // shorter by the time of the pick
    ScriptedRandom random({0.9f});              // the fourth line
    Integer last = 0;
    {
        TextChannel channel = openLibrary(folder);
        const quotes::RandomPick pick = quotes::pickRandom(channel, 4, last, random, cycle);
        QCOMPARE(pick.outcome, quotes::Pick::LibraryShrank);
        QCOMPARE(pick.quote, QString());
    }

    // Nothing was shown, so D is still to come in this cycle.
    folder.write(Library, lines({"A", "B", "C", "D"}));
    countInto(folder, cycle);
    QCOMPARE(choicesOf(folder, 4, cycle), (QStringList{"A", "B", "C", "D"}));
}

void QuoteLibraryTest::realDrawsStayBelowOne() {
    platform::RandomSource& random = platform::randomSource();
    float lowest = 1.0f;
    float highest = 0.0f;
    for (int i = 0; i < 100000; ++i) {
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

QTEST_GUILESS_MAIN(QuoteLibraryTest)
#include "tst_quotes.moc"
