// How a message quotes text from a file: briefly, and with every character that
// would not be seen as itself named by its code point.

#include <QTest>

#include "common/quoted_text.h"

namespace ob {

// The tables pin down two rules: how many characters of the source are quoted, and which of them
// are replaced by their code point in angle brackets.
class TestQuotedText final : public QObject {
    Q_OBJECT

  private slots:
    void quoted_data();
    void quoted();
    void codePoint_data();
    void codePoint();
};

void TestQuotedText::quoted_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    // Built from the constant, so the rows at the limit follow it if it changes.
    const QString forty(kQuotedCharacters, u'a');
    QTest::newRow("short") << QStringLiteral("chord") << QStringLiteral("chord");
    QTest::newRow("empty") << QString() << QString();
    // The ideographic space stays as it is, while the no-break space further down is named.
    QTest::newRow("Japanese and an ideographic space")
        << QStringLiteral("ド　レ") << QStringLiteral("ド　レ");
    QTest::newRow("exactly the limit") << forty << forty;
    // The mark comes on top of the limit: the quote keeps kQuotedCharacters characters and then
    // adds "…".
    QTest::newRow("one over the limit") << forty + u'b' << forty + u'…';
    QTest::newRow("a megabyte") << QString(1000 * 1000, u'7')
                                << QString(kQuotedCharacters, u'7') + u'…';
    QTest::newRow("right-to-left override")
        << QStringLiteral("\u202Egnp.exe\u202C") << QStringLiteral("<U+202E>gnp.exe<U+202C>");
    QTest::newRow("isolates") << QStringLiteral("\u2066a\u2069")
                              << QStringLiteral("<U+2066>a<U+2069>");
    QTest::newRow("zero-width space and joiner")
        << QStringLiteral("a\u200Bb\u200Dc") << QStringLiteral("a<U+200B>b<U+200D>c");
    QTest::newRow("byte order mark") << QStringLiteral("\uFEFFx") << QStringLiteral("<U+FEFF>x");
    QTest::newRow("no-break space") << QStringLiteral("1\u00A02") << QStringLiteral("1<U+00A0>2");
    QTest::newRow("escape and tab")
        << QStringLiteral("\x1b[7\t") << QStringLiteral("<U+001B>[7<U+0009>");
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a<U+2028>b");
    // The emoji is two UTF-16 units but one character. With the x's that makes one character too
    // many, so the last x gives way to "…" and the emoji is not split.
    QTest::newRow("emoji counts once and stays")
        << QString::fromUtf8("\xF0\x9F\x8E\xB5") + QString(kQuotedCharacters, u'x')
        << QString::fromUtf8("\xF0\x9F\x8E\xB5") + QString(kQuotedCharacters - 1, u'x') + u'…';
    QTest::newRow("tag character")
        << QString::fromUtf8("a\xF3\xA0\x81\x81") << QStringLiteral("a<U+E0041>");
    // Half a pair is named by its own value, and the "z" after it is kept.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u'z' << QStringLiteral("<U+D800>z");
    QTest::newRow("unassigned code point") << QString(QChar(0x0378)) << QStringLiteral("<U+0378>");
    // The limit counts source characters, not output: each override grows to the eight characters
    // of "<U+202E>", so the result is eight times the limit plus the mark.
    QTest::newRow("a megabyte of overrides")
        << QString(1000 * 1000, QChar(0x202E))
        << QStringLiteral("<U+202E>").repeated(kQuotedCharacters) + u'…';
}

void TestQuotedText::quoted() {
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    QCOMPARE(QuotedText(text), quoted);
}

// Codes are padded with zeros to at least four digits, as 0D becomes 000D, but longer ones are not
// cut: 1F3B5 keeps all five.
void TestQuotedText::codePoint_data() {
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("control") << 0x0Du << QStringLiteral("U+000D");
    QTest::newRow("hex letters upper case") << 0x202Eu << QStringLiteral("U+202E");
    QTest::newRow("beyond the first plane") << 0x1F3B5u << QStringLiteral("U+1F3B5");
}

void TestQuotedText::codePoint() {
    QFETCH(uint, code);
    QFETCH(QString, text);
    QCOMPARE(CodePointText(char32_t(code)), text);
}

}  // namespace ob

QTEST_GUILESS_MAIN(ob::TestQuotedText)
#include "tst_quoted_text.moc"
