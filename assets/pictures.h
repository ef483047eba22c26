#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "common/safe_file_writer.h"

namespace ob {

// The pictures of the application folder: notes and rests of every length,
// the accidental and column marks, and the two clefs. They are drawn here
// rather than stored, so the build can lay them out and a redesign is a code
// change.
//
// Cell pictures are shown stretched to 11 x 7 pixels; they are drawn at four
// times that so they stay sharp on scaled screens, with every stroke at least
// one shown pixel wide so nothing vanishes when scaled down without smoothing.
// Their background is pure white and no symbol uses pure white, so a view may
// treat white as transparent. The clefs are shown at their own size, on a
// transparent background.
inline constexpr QSize kCellShownSize{11, 7};
inline constexpr int kCellScale = 4;
inline constexpr QSize kCellPictureSize{11 * kCellScale, 7 * kCellScale};
inline constexpr QSize kClefPictureSize{28, 55};

// Note lengths: 1, 2, 4, 8, 16, 32 or 64.
QImage DrawNote(int length, bool dotted);
QImage DrawRest(int length, bool dotted);

enum class Mark {
    Sharp,
    Flat,
    Natural,
    PreviousNote,  // the chosen line of the previous bar's last note
    ChooseHint,    // asks for a previous-note line to be chosen
    TrebleClef,
    BassClef,
};
QImage DrawMark(Mark mark);

// The relative paths of all 35 picture files, each beginning with a
// backslash as the application addresses them ("\onpu\45.bmp").
QStringList PictureRelativePaths();

// The picture stored at relativePath; a null image for a path not listed.
QImage DrawPicture(QStringView relativePath);

// Writes every picture below folder, creating onpu/, kyufu/ and mark/. BMP
// files are 24-bit, GIF files carry their transparency. A failure stops at the
// file it met, whose reason names it; a failed file keeps its earlier content.
FileResult WritePictures(const QString& folder);

}  // namespace ob
