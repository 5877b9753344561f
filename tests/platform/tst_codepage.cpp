#include "platform/CodePage.h"

#include <QtTest>

using platform::CodePage;

namespace {

const char* const Variable = "FRASALINDA_CODEPAGE";

QString fromCodePoint(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

} // namespace

class CodePageTest : public QObject {
    Q_OBJECT

    bool hadVariable_ = false;
    QByteArray savedVariable_;
    CodePage::Kind savedKind_ = CodePage::Kind::Windows1252;

private slots:
    // The environment and the active code page are process-wide: every test
    // gets them back as they were, whether it passed or not.
    void init() {
        hadVariable_ = qEnvironmentVariableIsSet(Variable);
        savedVariable_ = qgetenv(Variable);
        savedKind_ = CodePage::active().kind();
    }
    void cleanup() {
        if (hadVariable_)
            qputenv(Variable, savedVariable_);
        else
            qunsetenv(Variable);
        CodePage::setActive(savedKind_);
    }

    void everyByteSurvivesWindows1252() {
        const CodePage page(CodePage::Kind::Windows1252);
        QByteArray all;
        for (int b = 0; b <= 0xFF; ++b) {
            const QByteArray one(1, char(b));
            const QString decoded = page.decode(one);
            QVERIFY2(decoded.size() == 1, qPrintable(QStringLiteral("byte %1 decodes to %2 chars")
                                                         .arg(b, 2, 16, QLatin1Char('0'))
                                                         .arg(decoded.size())));
            QVERIFY2(page.encode(decoded) == one,
                     qPrintable(QStringLiteral("byte %1 comes back as %2")
                                    .arg(b, 2, 16, QLatin1Char('0'))
                                    .arg(QString::fromLatin1(page.encode(decoded).toHex()))));
            all += one;
        }
        // The same in one piece, as a whole line is converted.
        const QString text = page.decode(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(page.encode(text), all);
    }

    void windows1252Bytes_data() {
        QTest::addColumn<QByteArray>("byte");
        QTest::addColumn<QString>("character");

        QTest::newRow("copyright A9") << QByteArray("\xA9") << QString::fromUtf8("©");
        QTest::newRow("euro 80") << QByteArray("\x80") << QString::fromUtf8("€");
        QTest::newRow("n tilde F1") << QByteArray("\xF1") << QString::fromUtf8("ñ");
        QTest::newRow("N tilde D1") << QByteArray("\xD1") << QString::fromUtf8("Ñ");
        QTest::newRow("a acute E1") << QByteArray("\xE1") << QString::fromUtf8("á");
        QTest::newRow("inverted question BF") << QByteArray("\xBF") << QString::fromUtf8("¿");
        QTest::newRow("S caron 8A") << QByteArray("\x8A") << QString::fromUtf8("Š");
        QTest::newRow("Y diaeresis 9F") << QByteArray("\x9F") << QString::fromUtf8("Ÿ");
        QTest::newRow("y diaeresis FF") << QByteArray("\xFF") << QString::fromUtf8("ÿ");
        QTest::newRow("no-break space A0") << QByteArray("\xA0") << QString(QChar(0x00A0));
        // The five bytes the code page leaves undefined stand for the C1 controls.
        QTest::newRow("undefined 81") << QByteArray("\x81") << QString(QChar(0x0081));
        QTest::newRow("undefined 8D") << QByteArray("\x8D") << QString(QChar(0x008D));
        QTest::newRow("undefined 8F") << QByteArray("\x8F") << QString(QChar(0x008F));
        QTest::newRow("undefined 90") << QByteArray("\x90") << QString(QChar(0x0090));
        QTest::newRow("undefined 9D") << QByteArray("\x9D") << QString(QChar(0x009D));
        QTest::newRow("NUL") << QByteArray(1, '\0') << QString(QChar(0));
    }

    void windows1252Bytes() {
        QFETCH(QByteArray, byte);
        QFETCH(QString, character);
        const CodePage page(CodePage::Kind::Windows1252);
        QCOMPARE(page.decode(byte), character);
        QCOMPARE(page.encode(character), byte);
        // Inside other text, where the converter rather than the ASCII path works.
        QCOMPARE(page.decode("a" + byte + "b"),
                 QLatin1String("a") + character + QLatin1String("b"));
        QCOMPARE(page.encode(QLatin1String("a") + character + QLatin1String("b")),
                 "a" + byte + "b");
    }

    void unencodableCharacters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");

        const QString emoji = fromCodePoint(0x1F600);
        QTest::newRow("CJK character") << QString::fromUtf8("中") << QByteArray("?");
        QTest::newRow("between letters") << QString::fromUtf8("a中b") << QByteArray("a?b");
        QTest::newRow("two in a row") << QString::fromUtf8("中文") << QByteArray("??");
        QTest::newRow("emoji is one question mark") << emoji << QByteArray("?");
        QTest::newRow("two emoji")
            << QLatin1String("x") + emoji + emoji + QLatin1String("y") << QByteArray("x??y");
        QTest::newRow("Cyrillic") << QString::fromUtf8("Ж") << QByteArray("?");
        QTest::newRow("mixed with code page characters")
            << QString::fromUtf8("ñ中©Ж€") << QByteArray("\xF1?\xA9?\x80");
        QTest::newRow("lone surrogate")
            << QLatin1String("a") + QChar(0xD800) + QLatin1String("b") << QByteArray("a?b");
    }

    void unencodableCharacters() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const CodePage page(CodePage::Kind::Windows1252);
        QCOMPARE(page.encode(text), bytes);
        // The program converts line after line with one long-lived converter.
        QCOMPARE(page.encode(text), bytes);
        QCOMPARE(page.encode(QString::fromUtf8("ñ a")), QByteArray("\xF1 a"));
        QCOMPARE(page.encode(text), bytes);
    }

    // The file services' converter, after the code page was switched back and forth.
    void unencodableThroughTheActivePage() {
        CodePage::setActive(CodePage::Kind::Utf8);
        CodePage::setActive(CodePage::Kind::Windows1252);
        const QString line = QString::fromUtf8("Año 中 ") + fromCodePoint(0x1F600);
        const QByteArray expected("A\xF1o ? ?");
        QCOMPARE(CodePage::active().encode(line), expected);
        QCOMPARE(CodePage::active().encode(QString::fromUtf8("© ñ")), QByteArray("\xA9 \xF1"));
        QCOMPARE(CodePage::active().encode(line), expected);
    }

    void utf8RoundTrip_data() {
        QTest::addColumn<QString>("text");

        QTest::newRow("ASCII") << QStringLiteral("hola");
        QTest::newRow("Spanish") << QString::fromUtf8("Año © 2024 € ¿qué? ñÑ");
        QTest::newRow("beyond Windows-1252")
            << QString::fromUtf8("中文 Ж ") + fromCodePoint(0x1F600);
        QTest::newRow("C1 control") << QString(QChar(0x0081));
        // Lines are converted one by one: a mark inside the file is a character.
        QTest::newRow("byte-order mark") << QString(QChar(0xFEFF)) + QLatin1String("a");
    }

    void utf8RoundTrip() {
        QFETCH(QString, text);
        const CodePage page(CodePage::Kind::Utf8);
        const QByteArray bytes = page.encode(text);
        QCOMPARE(bytes, text.toUtf8());
        QCOMPARE(page.decode(bytes), text);
    }

    void utf8LoneSurrogate() {
        const QString text = QLatin1String("a") + QChar(0xDC00) + QLatin1String("b");
        QCOMPARE(CodePage(CodePage::Kind::Utf8).encode(text), QByteArray("a?b"));
    }

    void environment_data() {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("utf8");

        QTest::newRow("unset") << false << QByteArray() << true << false;
        QTest::newRow("UTF-8") << true << QByteArray("UTF-8") << true << true;
        QTest::newRow("utf-8") << true << QByteArray("utf-8") << true << true;
        QTest::newRow("latin1") << true << QByteArray("latin1") << false << false;
        QTest::newRow("CP1252") << true << QByteArray("CP1252") << false << false;
        QTest::newRow("UTF8 without hyphen") << true << QByteArray("UTF8") << false << false;
    }

    void environment() {
        QFETCH(bool, set);
        QFETCH(QByteArray, value);
        QFETCH(bool, accepted);
        QFETCH(bool, utf8);

        if (set)
            qputenv(Variable, value);
        else
            qunsetenv(Variable);
        // Start from the other code page, so that an accepted value must change it
        // and a refused one must leave it alone.
        const auto expected = utf8 ? CodePage::Kind::Utf8 : CodePage::Kind::Windows1252;
        const auto before = accepted ? (utf8 ? CodePage::Kind::Windows1252 : CodePage::Kind::Utf8)
                                     : CodePage::Kind::Utf8;
        CodePage::setActive(before);

        QString problem;
        QCOMPARE(CodePage::configureFromEnvironment(&problem), accepted);
        if (accepted) {
            QVERIFY(problem.isEmpty());
            QCOMPARE(CodePage::active().kind(), expected);
        } else {
            QVERIFY2(problem.contains(QLatin1String(Variable)), qPrintable(problem));
            QVERIFY2(problem.contains(QString::fromLatin1(value)), qPrintable(problem));
            QCOMPARE(CodePage::active().kind(), before);
        }
    }

    void activePageConverts() {
        CodePage::setActive(CodePage::Kind::Windows1252);
        QCOMPARE(CodePage::active().encode(QString::fromUtf8("ñ")), QByteArray("\xF1"));
        CodePage::setActive(CodePage::Kind::Utf8);
        QCOMPARE(CodePage::active().encode(QString::fromUtf8("ñ")), QByteArray("\xC3\xB1"));
        QCOMPARE(CodePage::active().decode("\xC3\xB1"), QString::fromUtf8("ñ"));
    }
};

QTEST_GUILESS_MAIN(CodePageTest)
#include "tst_codepage.moc"
