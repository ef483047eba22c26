#pragma once

#include <QString>
#include <QStringView>

namespace ob {

// How a message shows text that came from a file or the user.

// "U+202E": a character named by its code point, four hex digits at least.
QString CodePointText(char32_t code);

// At most kQuotedCharacters characters of `text` and "…" when there was more, so
// that a message about a huge token stays a short line. A character that would
// not be seen as itself (a control, a bidirectional override, a zero-width or
// other format character, a separator, a lone surrogate) is shown as
// "<U+202E>", so a quoted name reads in the order it is stored.
inline constexpr qsizetype kQuotedCharacters = 40;
QString QuotedText(QStringView text);

}  // namespace ob
