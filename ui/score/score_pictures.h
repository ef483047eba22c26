#pragma once

#include <QStringView>

namespace ob {

// The pictures the score window shows, relative to the application folder.
// A note or rest picture is its folder followed by the length's picture name.
inline constexpr QStringView kNoteFolder = u"\\onpu";
inline constexpr QStringView kRestFolder = u"\\kyufu";
inline constexpr QStringView kSharpPicture = u"\\mark\\ｼｬｰﾌﾟ.bmp";
inline constexpr QStringView kFlatPicture = u"\\mark\\ﾌﾗｯﾄ.bmp";
inline constexpr QStringView kNaturalPicture = u"\\mark\\ﾅﾁｭﾗﾙ.bmp";
inline constexpr QStringView kStartNotePicture = u"\\mark\\ss.bmp";
inline constexpr QStringView kStartNoteHintPicture = u"\\mark\\bb.bmp";
inline constexpr QStringView kTrebleClefPicture = u"\\mark\\toon.gif";
inline constexpr QStringView kBassClefPicture = u"\\mark\\heon.gif";

}  // namespace ob
