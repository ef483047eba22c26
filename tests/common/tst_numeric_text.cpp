/*
 * Checks how text becomes a double and how a double becomes text again, using tables of inputs and
 * expected results. Each _data slot fills a table, and Qt Test then runs the slot of the matching
 * name once per row, where QFETCH picks the columns by name. The first three pairs test one
 * function each, while the last feeds the parsed value into the shortest text form and so covers
 * the whole path. Rows share no state, so they can be added or reordered freely.
 */
#include <QTest>
#include <limits>

#include "common/numeric_text.h"

namespace ob {

// The lenient parse every number held as text goes through, and the two
// text forms numbers come back in.
class TestNumericText : public QObject {
    Q_OBJECT

  private slots:
    void numericValue_data();
    void numericValue();
    void shortestDecimalText_data();
    void shortestDecimalText();
    void signPositionText_data();
    void signPositionText();
    void textToShortestText_data();
    void textToShortestText();
};

void TestNumericText::numericValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("dotted length") << "4." << 4.0;
    // This is the form SignPositionText writes for a number without a minus, so the parse has to
    // accept the blank in front.
    QTest::newRow("sign position") << " 4" << 4.0;
    QTest::newRow("trailing letters") << "12a" << 12.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("upper-case exponent") << "2E2" << 200.0;
    // An exponent is the letter and digits only: a sign after the letter ends the number.
    QTest::newRow("minus after the letter") << "12E-1" << 12.0;
    QTest::newRow("plus after the letter") << "1E+02" << 1.0;
    QTest::newRow("lower-case plus after the letter") << "1e+2" << 1.0;
    QTest::newRow("minus after the letter, more digits") << "25E-1" << 25.0;
    QTest::newRow("lower-case exponent") << "1e2" << 100.0;
    QTest::newRow("exponent with leading zero") << "1E02" << 100.0;
    QTest::newRow("exponent after a fraction") << "1.5E1" << 15.0;
    QTest::newRow("negative number, exponent") << "-2E1" << -20.0;
    // A letter with no digit after it adds no exponent, so the 7 read so far stands.
    QTest::newRow("exponent without digits") << "7e" << 7.0;
    QTest::newRow("exponent sign without digits") << "7e-x" << 7.0;
    QTest::newRow("negative with tail") << "-2.5x" << -2.5;
    QTest::newRow("plus sign") << "+3" << 3.0;
    // Tab, blank and line feed are skipped even between digits, so the 1 and the 2 join to 12
    // instead of ending at 1.
    QTest::newRow("tab and blank inside") << "\t1 2" << 12.0;
    QTest::newRow("line feed inside") << "1\n2" << 12.0;
    QTest::newRow("blanks inside exponent") << "1 e 2" << 100.0;
    QTest::newRow("blank between sign and digits") << "- 3" << -3.0;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("second point ends") << "1.2.3" << 1.2;
    QTest::newRow("leading zeros") << "007" << 7.0;
    QTest::newRow("length 16.") << "16." << 16.0;
    // Without a single digit the result is 0, whatever signs or points were read.
    QTest::newRow("only a sign") << "-" << 0.0;
    QTest::newRow("only a point") << "." << 0.0;
    QTest::newRow("sign and point") << "-." << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("two signs") << "--4" << 0.0;
    // Unlike tab and line feed, a carriage return ends the number, here before its first digit.
    QTest::newRow("carriage return is not ignored") << "\r4" << 0.0;
    // These characters count as digits in Unicode, and QChar::isDigit accepts them, so the parse
    // has to test for the ASCII digits alone.
    QTest::newRow("full-width digits are not digits") << QString::fromUtf8("１２") << 0.0;
    QTest::newRow("hex prefix") << "0x10" << 0.0;
    QTest::newRow("exponent first") << "e3" << 0.0;
    // A value beyond the range of double becomes the largest finite number of the same sign, not
    // infinity.
    QTest::newRow("overflow stays finite") << "1e999" << std::numeric_limits<double>::max();
    QTest::newRow("negative overflow") << "-1e999" << -std::numeric_limits<double>::max();
    // 400 nines are about 1e400, so the limit must also hold for plain digits without an exponent.
    QTest::newRow("long digits overflow")
        << QString(400, u'9') << std::numeric_limits<double>::max();
    QTest::newRow("no underflow through a signed exponent") << "1e-999" << 1.0;
    // The 1 stands at decimal place 401, far below the smallest double of about 4.9e-324, so the
    // value becomes 0.
    QTest::newRow("long fraction underflow")
        << QStringLiteral("0.") + QString(400, u'0') + u'1' << 0.0;
    // The exponent itself is too large for a signed 64-bit integer, so reading it must not wrap
    // around to a small or negative number.
    QTest::newRow("huge exponent digits")
        << "1e99999999999999999999" << std::numeric_limits<double>::max();
}

void TestNumericText::numericValue() {
    QFETCH(QString, text);
    QFETCH(double, value);
    // QCOMPARE lets doubles differ by about one part in 10^12, but infinity does not match the
    // largest finite value, so the overflow rows stay strict.
    QCOMPARE(ob::NumericValue(text), value);
}

void TestNumericText::shortestDecimalText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("integer") << 120.0 << "120";
    QTest::newRow("fraction") << 1.5 << "1.5";
    QTest::newRow("zero before point") << 0.5 << "0.5";
    QTest::newRow("zero") << 0.0 << "0";
    // Negative zero equals zero but keeps its sign bit, which must not show up as "-0".
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("round number") << 100.0 << "100";
    QTest::newRow("tenth") << 0.1 << "0.1";
    // Plain digits matter for reading back: NumericValue stops at a signed exponent, so "1e-7"
    // would return as 1.
    QTest::newRow("small, no exponent") << 1e-7 << "0.0000001";
    QTest::newRow("large, no exponent") << 1e21 << "1000000000000000000000";
}

void TestNumericText::shortestDecimalText() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(ob::ShortestDecimalText(value), text);
}

void TestNumericText::signPositionText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("chord length") << 4.0 << " 4";
    QTest::newRow("two digits") << 16.0 << " 16";
    QTest::newRow("fraction") << 4.5 << " 4.5";
    // Zero counts as not negative and gets the blank too.
    QTest::newRow("zero") << 0.0 << " 0";
    QTest::newRow("negative takes the sign") << -2.5 << "-2.5";
}

void TestNumericText::signPositionText() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(ob::SignPositionText(value), text);
}

void TestNumericText::textToShortestText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortest");

    QTest::newRow("P number") << "120"
                              << "120";
    QTest::newRow("trailing zero") << "1.50"
                                   << "1.5";
    QTest::newRow("tail") << "12a"
                          << "12";
    QTest::newRow("empty") << ""
                           << "0";
    QTest::newRow("not a number") << "abc"
                                  << "0";
    QTest::newRow("leading point") << ".5"
                                   << "0.5";
    QTest::newRow("exponent") << "1e3"
                              << "1000";
    QTest::newRow("leading zero") << "080"
                                  << "80";
    QTest::newRow("blanks") << " 1 2 0 "
                            << "120";
}

void TestNumericText::textToShortestText() {
    QFETCH(QString, text);
    QFETCH(QString, shortest);
    // Text holding no number comes out as "0" and not as empty text, because the parse gives 0.0
    // for it.
    QCOMPARE(ob::ShortestDecimalText(ob::NumericValue(text)), shortest);
}

}  // namespace ob

QTEST_APPLESS_MAIN(ob::TestNumericText)
#include "tst_numeric_text.moc"
