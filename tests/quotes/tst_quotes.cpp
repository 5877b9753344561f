#include "TestSupport.h"

#include "platform/TextChannel.h"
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

} // namespace

class QuoteLibraryTest : public QObject {
    Q_OBJECT

private slots:
    void stepping_data();
    void stepping();
    void counting_data();
    void counting();
    void countingLimits_data();
    void countingLimits();
    void picksMapDrawsEvenlyOntoQuotes_data();
    void picksMapDrawsEvenlyOntoQuotes();
    void pickNeverRepeatsTheLastOne();
    void singleQuoteIsPickedWithoutRedraw();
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

    Integer posicion = 0;
    QString box = QStringLiteral("<unchanged>");
    for (int step = 0; step < shown.size(); ++step) {
        TextChannel channel = openLibrary(folder);
        QString cita;
        if (quotes::stepNext(channel, posicion, cita))
            box = cita;
        QCOMPARE(box, shown.at(step));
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
    ScriptedRandom random({draw});
    Integer mismo = 0;
    QString cita;
    TextChannel channel = openLibrary(folder);
    QCOMPARE(quotes::pickRandom(channel, 3, mismo, cita, random), quotes::Pick::Shown);
    QCOMPARE(cita, quote);
    QCOMPARE(random.reseeds, 1); // reseeded before the draw
}

void QuoteLibraryTest::pickNeverRepeatsTheLastOne() {
    DataFolder folder;
    folder.write(Library, lines({"-.-", "A", "B", "-.-"}));
    // Draws 0.1 and 0.2 both name A: the second is drawn again, reseeded first.
    ScriptedRandom random({0.1f, 0.2f, 0.7f, 0.9f, 0.0f});
    Integer mismo = 0;
    QStringList shown;
    for (int pick = 0; pick < 3; ++pick) {
        TextChannel channel = openLibrary(folder);
        QString cita;
        QCOMPARE(quotes::pickRandom(channel, 2, mismo, cita, random), quotes::Pick::Shown);
        shown << cita;
    }
    QCOMPARE(shown, (QStringList{"A", "B", "A"}));
    QCOMPARE(random.drawn, 5);
    QCOMPARE(random.reseeds, 5);
    QCOMPARE(mismo.value(), 1);
}

void QuoteLibraryTest::singleQuoteIsPickedWithoutRedraw() {
    DataFolder folder;
    folder.write(Library, lines({"A"}));
    ScriptedRandom random({0.5f, 0.5f});
    Integer mismo = 0;
    for (int pick = 0; pick < 2; ++pick) {
        TextChannel channel = openLibrary(folder);
        QString cita;
        QCOMPARE(quotes::pickRandom(channel, 1, mismo, cita, random), quotes::Pick::Shown);
        QCOMPARE(cita, QStringLiteral("A"));
    }
    QCOMPARE(random.drawn, 2);
}

void QuoteLibraryTest::terminatorsOnlyPickNothing() {
    DataFolder folder;
    folder.write(Library, lines({"-.-"}));
    ScriptedRandom random;
    Integer mismo = 0;
    QString cita = QStringLiteral("before");
    TextChannel channel = openLibrary(folder);
    QCOMPARE(quotes::pickRandom(channel, 0, mismo, cita, random), quotes::Pick::NothingToShow);
    QCOMPARE(cita, QStringLiteral("before"));
    QCOMPARE(random.drawn, 0);
}

void QuoteLibraryTest::shrunkLibraryIsReported() {
    DataFolder folder;
    folder.write(Library, lines({"A", "-.-"}));
    ScriptedRandom random({0.9f}); // pick 4 of a count of 4
    Integer mismo = 0;
    QString cita = QStringLiteral("before");
    TextChannel channel = openLibrary(folder);
    QCOMPARE(quotes::pickRandom(channel, 4, mismo, cita, random), quotes::Pick::LibraryShrank);
    QCOMPARE(cita, QStringLiteral("before"));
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
