// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "platform/Integer.h"
#include "platform/Numbers.h"

#include <QtTest>

#include <cmath>
#include <limits>

using platform::Integer;
using testsupport::errorOf;

namespace {

constexpr int NoError = 0;

} // namespace

class NumbersTest : public QObject {
    Q_OBJECT

private slots:
    // Each row drives both the binary and compound forms of one operation at the edges of the
    // range -32768..32767. A result that lands exactly on an edge succeeds, and one step past it
    // fails with error 6. The result column is then unused. 0 - -32768 fails because 32768 does
    // not fit, yet -32768 + 32767 = -1 fits even though -32768 is an operand.
    void integerArithmetic_data() {
        QTest::addColumn<int>("left");
        QTest::addColumn<QChar>("op");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("result");

        QTest::newRow("32766 + 1 reaches the top") << 32766 << QChar('+') << 1 << NoError << 32767;
        QTest::newRow("32767 + 1 overflows") << 32767 << QChar('+') << 1 << 6 << 0;
        QTest::newRow("-32767 - 1 reaches the bottom")
            << -32767 << QChar('-') << 1 << NoError << -32768;
        QTest::newRow("-32768 - 1 overflows") << -32768 << QChar('-') << 1 << 6 << 0;
        QTest::newRow("-32768 + -1 overflows") << -32768 << QChar('+') << -1 << 6 << 0;
        QTest::newRow("0 - -32768 overflows") << 0 << QChar('-') << -32768 << 6 << 0;
        QTest::newRow("32767 - -1 overflows") << 32767 << QChar('-') << -1 << 6 << 0;
        QTest::newRow("-32768 + 32767") << -32768 << QChar('+') << 32767 << NoError << -1;
        QTest::newRow("100 + -200") << 100 << QChar('+') << -200 << NoError << -100;
    }

    // The same row is checked twice: once with operator+ and operator- on temporaries, and once
    // with += and -= on a named variable. Both forms must raise the same error.
    void integerArithmetic() {
        QFETCH(int, left);
        QFETCH(QChar, op);
        QFETCH(int, right);
        QFETCH(int, error);
        QFETCH(int, result);

        // sum keeps 0 when the lambda fails, so it is only compared on success.
        int sum = 0;
        QCOMPARE(errorOf([&] {
                     sum = (op == u'+' ? Integer(left) + Integer(right)
                                       : Integer(left) - Integer(right))
                               .value();
                 }),
                 error);
        if (!error)
            QCOMPARE(sum, result);

        // A fresh variable built from left, so a failure in the first half cannot leak into this
        // one.
        Integer variable(left);
        QCOMPARE(errorOf([&] {
                     if (op == u'+')
                         variable += Integer(right);
                     else
                         variable -= Integer(right);
                 }),
                 error);
        // A failed operation assigns nothing: the variable keeps its value.
        QCOMPARE(int(variable.value()), error ? left : result);
    }

    // Pre-increment from 32766 reaches 32767. The next step raises 6 and must leave the counter
    // where it was.
    void incrementPastTheTop() {
        Integer counter(32766);
        ++counter;
        QCOMPARE(int(counter.value()), 32767);
        QCOMPARE(errorOf([&] { ++counter; }), 6);
        QCOMPARE(int(counter.value()), 32767);
    }

    // Building an Integer from a 64-bit value must check the range, not truncate. Taken modulo
    // 65536, 65536 would become 0, and that row catches such a wrap.
    void conversionToInteger_data() {
        QTest::addColumn<qlonglong>("wide");
        QTest::addColumn<int>("error");

        QTest::newRow("32767") << 32767LL << NoError;
        QTest::newRow("-32768") << -32768LL << NoError;
        QTest::newRow("32768") << 32768LL << 6;
        QTest::newRow("-32769") << -32769LL << 6;
        QTest::newRow("65536 does not wrap to 0") << 65536LL << 6;
        QTest::newRow("a 32-bit count") << 100000LL << 6;
    }

    void conversionToInteger() {
        QFETCH(qlonglong, wide);
        QFETCH(int, error);
        int value = 0;
        // Only the construction is inside errorOf, so error 6 here comes from the narrowing and
        // not from later use.
        QCOMPARE(errorOf([&] { value = Integer(wide).value(); }), error);
        if (!error)
            QCOMPARE(value, int(wide));
    }

    // Halves round to the even neighbour, and the range check comes after rounding. 32767.5 rounds
    // to 32768 and fails, while -32768.5 rounds to -32768 and fits. -32768.6 rounds to -32769 and
    // fails. NaN and both infinities fail with 6 instead of producing some integer.
    void numberToInteger_data() {
        QTest::addColumn<double>("number");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("result");

        const double inf = std::numeric_limits<double>::infinity();
        // Halves go to the even neighbour.
        QTest::newRow("0.5") << 0.5 << NoError << 0;
        QTest::newRow("1.5") << 1.5 << NoError << 2;
        QTest::newRow("2.5") << 2.5 << NoError << 2;
        QTest::newRow("3.5") << 3.5 << NoError << 4;
        QTest::newRow("-0.5") << -0.5 << NoError << 0;
        QTest::newRow("-1.5") << -1.5 << NoError << -2;
        QTest::newRow("-2.5") << -2.5 << NoError << -2;
        QTest::newRow("0.4999") << 0.4999 << NoError << 0;
        QTest::newRow("0.5001") << 0.5001 << NoError << 1;
        QTest::newRow("-7.7") << -7.7 << NoError << -8;
        QTest::newRow("32767.4") << 32767.4 << NoError << 32767;
        QTest::newRow("32767.5 rounds to 32768") << 32767.5 << 6 << 0;
        QTest::newRow("-32768.5 rounds to -32768") << -32768.5 << NoError << -32768;
        QTest::newRow("-32768.6") << -32768.6 << 6 << 0;
        QTest::newRow("40000") << 40000.0 << 6 << 0;
        QTest::newRow("-1e10") << -1e10 << 6 << 0;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 6 << 0;
        QTest::newRow("+inf") << inf << 6 << 0;
        QTest::newRow("-inf") << -inf << 6 << 0;
    }

    // A row with error 0 must also yield exactly the rounded result.
    void numberToInteger() {
        QFETCH(double, number);
        QFETCH(int, error);
        QFETCH(int, result);
        int value = 0;
        QCOMPARE(errorOf([&] { value = platform::numberToInteger(number).value(); }), error);
        if (!error)
            QCOMPARE(value, result);
    }

    // Blanks (spaces, tab) before the number are skipped. Parsing stops at the first character
    // that cannot continue a number, and text with no number gives 0. An exponent marker not
    // followed by digits is dropped with its sign: "12e+x" gives 12. Only '.' is a decimal point,
    // only one is taken, and only ASCII digits count.
    void textToNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");

        QTest::newRow("empty") << QString() << 0.0;
        QTest::newRow("blanks only") << QStringLiteral("   ") << 0.0;
        QTest::newRow("leading blanks, trailing letters") << QStringLiteral("  12abc") << 12.0;
        QTest::newRow("leading tab") << QStringLiteral("\t42") << 42.0;
        QTest::newRow("negative fraction") << QStringLiteral("-3.5") << -3.5;
        QTest::newRow("exponent") << QStringLiteral("1e2") << 100.0;
        QTest::newRow("negative exponent") << QStringLiteral("1.5E-1") << 0.15;
        QTest::newRow("exponent without digits") << QStringLiteral("12e") << 12.0;
        QTest::newRow("exponent sign without digits") << QStringLiteral("12e+x") << 12.0;
        QTest::newRow("letters") << QStringLiteral("abc") << 0.0;
        QTest::newRow("plus sign") << QStringLiteral("+7") << 7.0;
        QTest::newRow("sign alone") << QStringLiteral("-") << 0.0;
        QTest::newRow("point alone") << QStringLiteral(".") << 0.0;
        QTest::newRow("leading point") << QStringLiteral(".5") << 0.5;
        QTest::newRow("trailing point") << QStringLiteral("5.") << 5.0;
        QTest::newRow("leading zeros") << QStringLiteral("0007") << 7.0;
        QTest::newRow("comma is not a decimal point") << QStringLiteral("1,5") << 1.0;
        QTest::newRow("second point ends the number") << QStringLiteral("1.2.3") << 1.2;
        QTest::newRow("non-ASCII digits are not digits") << QString::fromUtf8("٣") << 0.0;
    }

    void textToNumber() {
        QFETCH(QString, text);
        QFETCH(double, number);
        // QCOMPARE on doubles compares fuzzily, so 0.15 from "1.5E-1" need not match bit for bit.
        QCOMPARE(platform::textToNumber(text), number);
    }

    // Non-negative numbers get no leading blank ("7", not " 7"). Values beyond the 16-bit range,
    // up to the 32-bit limits, are accepted and printed in full.
    void numberToText_data() {
        QTest::addColumn<qlonglong>("number");
        QTest::addColumn<QString>("text");

        QTest::newRow("0") << 0LL << QStringLiteral("0");
        QTest::newRow("7") << 7LL << QStringLiteral("7");
        QTest::newRow("100") << 100LL << QStringLiteral("100");
        QTest::newRow("-5") << -5LL << QStringLiteral("-5");
        QTest::newRow("32767") << 32767LL << QStringLiteral("32767");
        QTest::newRow("-32768") << -32768LL << QStringLiteral("-32768");
        QTest::newRow("32-bit top") << 2147483647LL << QStringLiteral("2147483647");
        QTest::newRow("32-bit bottom") << -2147483648LL << QStringLiteral("-2147483648");
    }

    void numberToText() {
        QFETCH(qlonglong, number);
        QFETCH(QString, text);
        QCOMPARE(platform::numberToText(number), text);
    }
};

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(NumbersTest)
#include "tst_numbers.moc"
