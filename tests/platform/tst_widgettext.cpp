// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/WidgetText.h"

#include <QPlainTextEdit>
#include <QTextDocument>
#include <QtTest>

namespace {

const QString C1Controls = QStringLiteral("\u0081\u008D\u008F\u0090\u009D");

} // namespace

class WidgetTextTest : public QObject {
    Q_OBJECT

private slots:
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

    void conversions() {
        QFETCH(QString, program);
        QFETCH(QString, widget);
        QCOMPARE(platform::toWidgetText(program), widget);
        QCOMPARE(platform::fromWidgetText(widget), program);
    }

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
        QVERIFY(!box.document()->toRawText().contains(QLatin1Char('\r')));
        QCOMPARE(platform::boxText(box), text);
    }

    void typedLineBreak() {
        QPlainTextEdit box;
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
