#pragma once

#include <QString>

namespace ob::test {

// The pictures the score window's elements show, relative to the application folder.
inline const QString kSharp = QStringLiteral("\\mark\\ｼｬｰﾌﾟ.bmp");
inline const QString kFlat = QStringLiteral("\\mark\\ﾌﾗｯﾄ.bmp");
inline const QString kNatural = QStringLiteral("\\mark\\ﾅﾁｭﾗﾙ.bmp");
inline const QString kStartNote = QStringLiteral("\\mark\\ss.bmp");
inline const QString kHint = QStringLiteral("\\mark\\bb.bmp");
inline const QString kTreble = QStringLiteral("\\mark\\toon.gif");
inline const QString kBass = QStringLiteral("\\mark\\heon.gif");

}  // namespace ob::test
