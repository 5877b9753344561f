// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/BoxText.h"
#include "platform/widgets/WidgetText.h"

#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTextDocument>
#include <QtTest>

namespace {

// Five characters from the C1 control range; the rows below expect every conversion and the box to
// carry them through unchanged.
const QString C1Controls = QStringLiteral("\u0081\u008D\u008F\u0090\u009D");

} // namespace

class WidgetTextTest : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs the program's form of a text, with CR LF line breaks, with the form the
    // widget holds, with a bare LF; conversions checks each row in both directions.
    void conversions_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("widget");

        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("one line") << QStringLiteral("hola") << QStringLiteral("hola");
        QTest::newRow("two lines") << QStringLiteral("a\r\nb") << QStringLiteral("a\nb");
        QTest::newRow("final line break") << QStringLiteral("a\r\n") << QStringLiteral("a\n");
        QTest::newRow("empty lines")
            << QStringLiteral("\r\n\r\nx\r\n\r\n") << QStringLiteral("\n\nx\n\n");
        QTest::newRow("no-break space") << QStringLiteral("x\u00A0y") << QStringLiteral("x\u00A0y");
        QTest::newRow("C1 controls") << C1Controls << C1Controls;
    }

    // Both directions must hold for the same row: "a\r\n" becomes "a\n" and back, so a final line
    // break is neither dropped nor doubled.
    void conversions() {
        QFETCH(QString, program);
        QFETCH(QString, widget);
        QCOMPARE(platform::toWidgetText(program), widget);
        QCOMPARE(platform::fromWidgetText(widget), program);
    }

    // The line count is the block count of the box's document: "a\r\nb\r\n" gives 3 because the
    // closing break opens an empty last block, and even the empty text has one block.
    void boxRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines"); // as the box shows them

        QTest::newRow("empty") << QString() << 1;
        QTest::newRow("one line") << QString::fromUtf8("una línea") << 1;
        QTest::newRow("two lines") << QStringLiteral("a\r\nb") << 2;
        QTest::newRow("final line break") << QStringLiteral("a\r\nb\r\n") << 3;
        QTest::newRow("line break alone") << QStringLiteral("\r\n") << 2;
        QTest::newRow("empty lines between") << QStringLiteral("a\r\n\r\n\r\nb") << 4;
        QTest::newRow("no-break space") << QStringLiteral("Ve\u00A0LoRu") << 1;
        QTest::newRow("C1 controls") << C1Controls << 1;
        QTest::newRow("all together")
            << QString::fromUtf8("Año\u00A0©\r\n") + C1Controls + QStringLiteral("\r\nfin\r\n")
            << 4;
    }

    void boxRoundTrip() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QPlainTextEdit box;
        platform::setBoxText(box, text);
        // Each CR LF is a line break in the box, not a character in a line.
        QCOMPARE(box.document()->blockCount(), lines);
        // The raw document text holding no CR shows each break was stored as a block boundary, so
        // the box never keeps a literal CR that boxText would then double.
        QVERIFY(!box.document()->toRawText().contains(QLatin1Char('\r')));
        QCOMPARE(platform::boxText(box), text);
    }

    // The text a box gives back, worked out without a box, against the real one.
    void textThroughBox_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("back");

        // Rows where back differs from text show which characters the box turns into a line break:
        // lone CR or LF, the two separators and the two marks U+FDD0 and U+FDD1, while CR CR LF
        // yields a single break.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("plain lines")
            << QStringLiteral("a\r\nb\r\n") << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("LF alone") << QStringLiteral("a\nb") << QStringLiteral("a\r\nb");
        QTest::newRow("CR alone") << QStringLiteral("a\rb\r") << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("LF CR") << QStringLiteral("a\n\rb") << QStringLiteral("a\r\n\r\nb");
        QTest::newRow("CR CR LF") << QStringLiteral("a\r\r\nb") << QStringLiteral("a\r\nb");
        QTest::newRow("CR CR LF LF") << QStringLiteral("\r\r\n\n") << QStringLiteral("\r\n\r\n");
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a\r\nb");
        QTest::newRow("paragraph separator")
            << QStringLiteral("a\u2029b") << QStringLiteral("a\r\nb");
        QTest::newRow("frame marks")
            << QStringLiteral("a\uFDD0b\uFDD1c") << QStringLiteral("a\r\nb\r\nc");
        QTest::newRow("no-break space and C1 controls")
            << QStringLiteral("x\u00A0y") + C1Controls << QStringLiteral("x\u00A0y") + C1Controls;
        QTest::newRow("tab and NUL") << QStringLiteral("a\tb") + QChar(0) + QStringLiteral("c")
                                     << QStringLiteral("a\tb") + QChar(0) + QStringLiteral("c");
        QTest::newRow("lone surrogate")
            << QStringLiteral("a") + QChar(0xD800) << QStringLiteral("a") + QChar(0xD800);
    }

    // The same expected text is required from a real box and from textThroughBox, so the two
    // cannot drift apart on any listed row.
    void textThroughBox() {
        QFETCH(QString, text);
        QFETCH(QString, back);
        QPlainTextEdit box;
        platform::setBoxText(box, text);
        QCOMPARE(platform::boxText(box), back);
        QCOMPARE(platform::textThroughBox(text), back);
    }

    // Any mix of line breaks, as a file's lines can hold them, comes back from
    // the rule as from the box.
    void textThroughBoxMatchesTheBox() {
        // Plain characters, each line-break form from the rows above, U+0085, tab and NUL, drawn
        // at random so breaks meet in every order.
        const QString alphabet =
            QStringLiteral("ab \r\n\u2028\u2029\uFDD0\uFDD1\u00A0\u0085\t") + QChar(0);
        // A fixed seed gives the same 2000 texts on every run, so a failure can be repeated.
        QRandomGenerator random(20261214);
        // One box serves all rounds; each round sets its text afresh before reading it back.
        QPlainTextEdit box;
        for (int round = 0; round < 2000; ++round) {
            QString text;
            // bounded(12) gives lengths 0 to 11, so the empty text is among the cases.
            const int length = random.bounded(12);
            for (int i = 0; i < length; ++i)
                text.append(alphabet.at(random.bounded(alphabet.size())));
            platform::setBoxText(box, text);
            if (platform::textThroughBox(text) != platform::boxText(box))
                QFAIL(qPrintable(QStringLiteral("differs from the box for ") +
                                 QString::fromLatin1(text.toUtf8().toPercentEncoding())));
        }
    }

    // Real key presses rather than setBoxText: a Return typed into the box must come back as CR LF
    // like any stored line break.
    void typedLineBreak() {
        QPlainTextEdit box;
        // The box has to be shown and exposed before QTest key events reach it.
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::keyClicks(&box, QStringLiteral("ab"));
        QTest::keyClick(&box, Qt::Key_Return);
        QTest::keyClicks(&box, QStringLiteral("c"));
        QCOMPARE(platform::boxText(box), QStringLiteral("ab\r\nc"));
    }
};

QTEST_MAIN(WidgetTextTest)
#include "tst_widgettext.moc"
