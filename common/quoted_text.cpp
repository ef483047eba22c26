/*
 * Makes a text fit to show inside a message: characters that would be invisible or break the line
 * become code points in angle brackets, and a long text is cut with an ellipsis.
 */
#include "common/quoted_text.h"

#include <QChar>

namespace ob {

namespace {

bool ShownAsCodePoint(char32_t code) {
    switch (QChar::category(code)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        // Other blanks look like a plain one, so a no-break space becomes <U+00A0>.
        case QChar::Separator_Space:
            // The ideographic space is an ordinary part of Japanese text.
            return code != u' ' && code != 0x3000;
        default:
            return false;
    }
}

}  // namespace

QString CodePointText(char32_t code) {
    // Four is the least width: 9 gives U+0009, 0x1F600 gives U+1F600.
    return QStringLiteral("U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
}

QString QuotedText(QStringView text) {
    QString quoted;
    qsizetype characters = 0;
    for (qsizetype i = 0; i < text.size(); ++characters) {
        // Tested before a character is taken, so a text of exactly the limit gets no ellipsis.
        if (characters == kQuotedCharacters) {
            quoted += u'…';
            break;
        }
        // A pair is one character; a lone surrogate stands for itself.
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t code =
            pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : char32_t(text[i].unicode());
        if (ShownAsCodePoint(code)) {
            quoted += u'<' + CodePointText(code) + u'>';
        } else {
            quoted += text.mid(i, pair ? 2 : 1);
        }
        i += pair ? 2 : 1;
    }
    return quoted;
}

}  // namespace ob
