// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "platform/CodePage.h"

#include <QtTest>

#include <optional>

using platform::CodePage;
using testsupport::CodePageScope;

namespace {

// The environment variable that configureFromEnvironment reads.
const char* const Variable = "FRASALINDA_CODEPAGE";

// A code point above U+FFFF becomes a surrogate pair in the QString, which encoding must treat as
// one character.
QString fromCodePoint(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

} // namespace

class CodePageTest : public QObject {
    Q_OBJECT

    bool hadVariable_ = false;
    // The variable's earlier value; hadVariable_ tells an unset variable from one set to empty,
    // which the environment rows treat as separate cases.
    QByteArray savedVariable_;
    // Holds the active code page from init until cleanup resets it, which puts the earlier kind
    // back.
    std::optional<CodePageScope> codePage_;

private slots:
    // The environment and the active code page are process-wide: every test
    // gets them back as they were, whether it passed or not.
    void init() {
        hadVariable_ = qEnvironmentVariableIsSet(Variable);
        savedVariable_ = qgetenv(Variable);
        // The active kind is captured here so that setActive calls in a test cannot leak into the
        // next one.
        codePage_.emplace(CodePage::active().kind());
    }
    void cleanup() {
        if (hadVariable_)
            qputenv(Variable, savedVariable_);
        else
            qunsetenv(Variable);
        codePage_.reset();
    }

    // Each byte from 00 to FF must decode to exactly one character and encode back to the same
    // byte, the undefined bytes and NUL included.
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
        // Decoding all 256 bytes at once gives 256 characters, which encode back to the same
        // bytes.
        QCOMPARE(text.size(), 256);
        QCOMPARE(page.encode(text), all);
    }

    void windows1252Bytes_data() {
        QTest::addColumn<QByteArray>("byte");
        QTest::addColumn<QString>("character");

        // Each row pairs one Windows-1252 byte with the character it must decode to.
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
        // NUL decodes to U+0000, not to an empty string or an end of text.
        QTest::newRow("NUL") << QByteArray(1, '\0') << QString(QChar(0));
    }

    // Each pair is checked in both directions, alone and with ASCII letters around it.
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

        // The emoji is one code point but two QString units; it must still become a single
        // question mark.
        const QString emoji = fromCodePoint(0x1F600);
        QTest::newRow("CJK character") << QString::fromUtf8("中") << QByteArray("?");
        QTest::newRow("between letters") << QString::fromUtf8("a中b") << QByteArray("a?b");
        QTest::newRow("two in a row") << QString::fromUtf8("中文") << QByteArray("??");
        QTest::newRow("emoji is one question mark") << emoji << QByteArray("?");
        QTest::newRow("two emoji")
            << QLatin1String("x") + emoji + emoji + QLatin1String("y") << QByteArray("x??y");
        QTest::newRow("Cyrillic") << QString::fromUtf8("Ж") << QByteArray("?");
        // ñ, © and € encode to their code-page bytes, while 中 and Ж each become one question mark.
        QTest::newRow("mixed with code page characters")
            << QString::fromUtf8("ñ中©Ж€") << QByteArray("\xF1?\xA9?\x80");
        // An unpaired high surrogate is also replaced by a single question mark.
        QTest::newRow("lone surrogate")
            << QLatin1String("a") + QChar(0xD800) + QLatin1String("b") << QByteArray("a?b");
    }

    void unencodableCharacters() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const CodePage page(CodePage::Kind::Windows1252);
        // Encoding the same text again, with ordinary text in between, shows that a failed
        // character leaves no state behind in the converter.
        QCOMPARE(page.encode(text), bytes);
        // The program converts line after line with one long-lived converter.
        QCOMPARE(page.encode(text), bytes);
        QCOMPARE(page.encode(QString::fromUtf8("ñ a")), QByteArray("\xF1 a"));
        QCOMPARE(page.encode(text), bytes);
    }

    // The file services' converter, after the code page was switched back and forth.
    void unencodableThroughTheActivePage() {
        // The switch to UTF-8 and back checks that the active converter rebuilt for Windows-1252
        // still replaces what it cannot encode with question marks.
        CodePage::setActive(CodePage::Kind::Utf8);
        CodePage::setActive(CodePage::Kind::Windows1252);
        const QString line = QString::fromUtf8("Año 中 ") + fromCodePoint(0x1F600);
        // ñ encodes as F1; 中 and the emoji each become one question mark.
        const QByteArray expected("A\xF1o ? ?");
        QCOMPARE(CodePage::active().encode(line), expected);
        QCOMPARE(CodePage::active().encode(QString::fromUtf8("© ñ")), QByteArray("\xA9 \xF1"));
        QCOMPARE(CodePage::active().encode(line), expected);
    }

    void utf8RoundTrip_data() {
        QTest::addColumn<QString>("text");

        // Each text must encode to the same bytes as toUtf8 and decode back unchanged.
        QTest::newRow("ASCII") << QStringLiteral("hola");
        QTest::newRow("Spanish") << QString::fromUtf8("Año © 2024 € ¿qué? ñÑ");
        QTest::newRow("beyond Windows-1252")
            << QString::fromUtf8("中文 Ж ") + fromCodePoint(0x1F600);
        // U+0081 survives a UTF-8 round trip as a character, not as a Windows-1252 byte.
        QTest::newRow("C1 control") << QString(QChar(0x0081));
        // Lines are converted one by one: a mark inside the file is a character.
        QTest::newRow("byte-order mark") << QString(QChar(0xFEFF)) + QLatin1String("a");
        QTest::newRow("two byte-order marks") << QString(2, QChar(0xFEFF)) + QLatin1String("a");
    }

    void utf8RoundTrip() {
        QFETCH(QString, text);
        const CodePage page(CodePage::Kind::Utf8);
        const QByteArray bytes = page.encode(text);
        // The encoded bytes equal toUtf8, so every character, including each byte-order mark, is
        // written.
        QCOMPARE(bytes, text.toUtf8());
        QCOMPARE(page.decode(bytes), text);
    }

    // Every line read is UTF-8 when it is valid UTF-8, and Windows-1252 otherwise.
    void utf8LineDecoding_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("text");

        QTest::newRow("ASCII") << QByteArray("Hola, mundo") << QStringLiteral("Hola, mundo");
        QTest::newRow("UTF-8 accents")
            << QByteArray("Jos\xC3\xA9 N\xC3\xBA\xC3\xB1\x65z") << QString::fromUtf8("José Núñez");
        QTest::newRow("UTF-8 beyond Windows-1252")
            << QByteArray("\xE4\xB8\xAD \xF0\x9F\x98\x80")
            << QString::fromUtf8("中 ") + fromCodePoint(0x1F600);
        QTest::newRow("UTF-8 line separator") << QByteArray("a\xE2\x80\xA8"
                                                            "b")
                                              << QStringLiteral("a") + QChar(0x2028) + "b";
        // E9, FA and F1 are not valid UTF-8 here, so the whole line reads as Windows-1252.
        QTest::newRow("Windows-1252 accents")
            << QByteArray("Jos\xE9 N\xFA\xF1\x65z") << QString::fromUtf8("José Núñez");
        QTest::newRow("Windows-1252 quotes and euro") << QByteArray("\x93"
                                                                    "a\x94 \x80 \x85")
                                                      << QString::fromUtf8("“a” € …");
        // Not UTF-8, so the whole line is Windows-1252, the valid pair included.
        QTest::newRow("a lone continuation byte")
            << QByteArray("\xC3\xA9 \xA9") << QString::fromUtf8("Ã© ©");
        // The overlong two-byte form C0 AF is invalid, so each byte is read as Windows-1252: À and
        // ¯.
        QTest::newRow("an overlong slash") << QByteArray("a\xC0\xAF") << QString::fromUtf8("aÀ¯");
        QTest::newRow("an overlong three-byte form")
            << QByteArray("\xE0\x80\xAF") << QString::fromUtf8("à€¯");
        // ED A0 80 would encode a surrogate; the bytes read one by one as í, a no-break space and
        // €.
        QTest::newRow("an encoded surrogate")
            << QByteArray("\xED\xA0\x80") << QString::fromUtf8("í") + QChar(0x00A0) + QChar(0x20AC);
        // F4 90 80 80 would lie past U+10FFFF, so each byte stands for itself in Windows-1252.
        QTest::newRow("past U+10FFFF")
            << QByteArray("\xF4\x90\x80\x80")
            << QString::fromUtf8("ô") + QChar(0x0090) + QString::fromUtf8("€€");
        QTest::newRow("F5 lead byte")
            << QByteArray("\xF5\x80\x80\x80") << QString::fromUtf8("õ€€€");
        // A lead byte with nothing after it makes the line invalid; C3 alone reads as Ã.
        QTest::newRow("a sequence cut short at the end")
            << QByteArray("fin \xC3") << QString::fromUtf8("fin Ã");
        QTest::newRow("a sequence cut short by a space")
            << QByteArray("\xE2\x82 x") << QString::fromUtf8("â‚ x");
        // 81 is not valid UTF-8 and is undefined in Windows-1252; it decodes to the C1 control
        // U+0081.
        QTest::newRow("undefined Windows-1252 byte")
            << QByteArray("\x81") << QString(QChar(0x0081));
    }

    void utf8LineDecoding() {
        QFETCH(QByteArray, line);
        QFETCH(QString, text);
        // A fresh UTF-8 page decodes each line on its own.
        QCOMPARE(CodePage(CodePage::Kind::Utf8).decode(line), text);
    }

    // In Windows-1252 alone, valid UTF-8 is two characters, byte for byte.
    void windows1252ReadsUtf8AsItsBytes() {
        const CodePage page(CodePage::Kind::Windows1252);
        // C3 B1 gives Ã and ± and encodes back to the same two bytes.
        QCOMPARE(page.decode("\xC3\xB1"), QString::fromUtf8("Ã±"));
        QCOMPARE(page.encode(QString::fromUtf8("Ã±")), QByteArray("\xC3\xB1"));
    }

    void utf8WritesEveryCharacter() {
        const QString text = QString::fromUtf8("Año © € “ñ” 中 Ж ") + fromCodePoint(0x1F600);
        const QByteArray bytes = CodePage(CodePage::Kind::Utf8).encode(text);
        // UTF-8 can encode every character here, so no question mark appears anywhere in the
        // output.
        QVERIFY(!bytes.contains('?'));
        QCOMPARE(bytes,
                 QByteArray("A\xC3\xB1o \xC2\xA9 \xE2\x82\xAC \xE2\x80\x9C\xC3\xB1\xE2\x80\x9D "
                            "\xE4\xB8\xAD \xD0\x96 \xF0\x9F\x98\x80"));
    }

    void environment_data() {
        // Each row says whether the variable is set, its value, whether it must be accepted, and
        // whether the result is UTF-8.
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("utf8");

        // Both the unset row and the empty row expect UTF-8 here.
        QTest::newRow("unset: the system's") << false << QByteArray() << true << true;
        QTest::newRow("empty: the system's") << true << QByteArray() << true << true;
        // The names are accepted in any letter case, but only in the forms UTF-8, WINDOWS-1252 and
        // CP1252.
        QTest::newRow("UTF-8") << true << QByteArray("UTF-8") << true << true;
        QTest::newRow("utf-8") << true << QByteArray("utf-8") << true << true;
        QTest::newRow("WINDOWS-1252") << true << QByteArray("WINDOWS-1252") << true << false;
        QTest::newRow("Windows-1252") << true << QByteArray("Windows-1252") << true << false;
        QTest::newRow("CP1252") << true << QByteArray("CP1252") << true << false;
        QTest::newRow("cp1252") << true << QByteArray("cp1252") << true << false;
        // latin1, UTF8 without the hyphen and 1252 on its own are all refused.
        QTest::newRow("latin1") << true << QByteArray("latin1") << false << false;
        QTest::newRow("UTF8 without hyphen") << true << QByteArray("UTF8") << false << false;
        QTest::newRow("1252 alone") << true << QByteArray("1252") << false << false;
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
        // A refused value always starts from Windows-1252; every refused row expects utf8 false,
        // so expected goes unused there.
        const auto before = accepted ? (utf8 ? CodePage::Kind::Windows1252 : CodePage::Kind::Utf8)
                                     : CodePage::Kind::Windows1252;
        CodePage::setActive(before);

        QString problem;
        // The return value says whether the value was accepted; only a refusal fills in problem.
        QCOMPARE(CodePage::configureFromEnvironment(&problem), accepted);
        if (accepted) {
            QVERIFY(problem.isEmpty());
            QCOMPARE(CodePage::active().kind(), expected);
        } else {
            // The message must name both the variable and the value it refused.
            QVERIFY2(problem.contains(QLatin1String(Variable)), qPrintable(problem));
            QVERIFY2(problem.contains(QString::fromLatin1(value)), qPrintable(problem));
            QCOMPARE(CodePage::active().kind(), before);
        }
    }

    void activePageConverts() {
        // Switching the active page changes the conversions it makes: ñ becomes F1 under
        // Windows-1252 and C3 B1 under UTF-8.
        CodePage::setActive(CodePage::Kind::Windows1252);
        QCOMPARE(CodePage::active().encode(QString::fromUtf8("ñ")), QByteArray("\xF1"));
        CodePage::setActive(CodePage::Kind::Utf8);
        QCOMPARE(CodePage::active().encode(QString::fromUtf8("ñ")), QByteArray("\xC3\xB1"));
        QCOMPARE(CodePage::active().decode("\xC3\xB1"), QString::fromUtf8("ñ"));
    }
};

// No widgets are used, so the test runs with a core application only.
QTEST_GUILESS_MAIN(CodePageTest)
#include "tst_codepage.moc"
