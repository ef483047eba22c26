/*
 * Builds the Japanese phrases that name the staff's places and contents. The two columns left of
 * the grid are recognised by their column numbers and described by the picture they show; a grid
 * cell is described by its state and length text, or else by its picture. Nothing is kept between
 * calls.
 */
#include "ui/score/staff_cell_names.h"

#include <array>

#include "score/note_pitch.h"
#include "score/score_grid.h"
#include "ui/score/score_editor.h"
#include "ui/score/score_pictures.h"
#include "ui/score/staff_cursor.h"

namespace ob {
namespace {

constexpr int kColumnsPerBar = 16;
constexpr QStringView kEmpty = u"空";

// A length text of the table ("4", "8.", "1") as part of a note or rest name.
QString LengthName(const QString& lengthText, QStringView kind) {
    QString plain = lengthText;
    // The dot is written last but spoken first, so it is taken off and remembered; "8." with the
    // rest word becomes 付点8分休符.
    const bool dotted = plain.endsWith(u'.');
    if (dotted) {
        plain.chop(1);
    }
    // A whole note has a word of its own instead of a number: "1" gives 全, "4" gives 4分.
    const QString length = plain == u"1" ? QStringLiteral("全") : plain + QStringLiteral("分");
    return (dotted ? QStringLiteral("付点") : QString()) + length + kind.toString();
}

QString MarkName(QStringView picture) {
    if (picture == kSharpPicture) {
        return QStringLiteral("♯");
    }
    if (picture == kFlatPicture) {
        return QStringLiteral("♭");
    }
    if (picture == kNaturalPicture) {
        return QStringLiteral("ナチュラル");
    }
    // Any other picture, or none, reads as empty.
    return kEmpty.toString();
}

}  // namespace

QString LineName(int clef, int line) {
    static constexpr std::array<std::pair<char16_t, QStringView>, 7> kNames{{
        {u'd', u"ド"},
        {u'r', u"レ"},
        {u'm', u"ミ"},
        {u'f', u"ファ"},
        {u's', u"ソ"},
        {u'l', u"ラ"},
        {u'c', u"シ"},
    }};
    // Lines count from 0, but the pitch functions are given rows counted from 1.
    const int row = line + 1;
    const QString letter = PitchLetter(clef, row);
    for (const auto& [mml, name] : kNames) {
        if (letter == QChar(mml)) {
            return name.toString() + QString::number(OctaveNumber(clef, row));
        }
    }
    // A letter outside the table leaves the line without a name.
    return {};
}

QString ColumnName(int column) {
    if (column == StaffCursor::kKeySignatureColumn) {
        return QStringLiteral("調号");
    }
    if (column == StaffCursor::kPreviousNoteColumn) {
        return QStringLiteral("前の音");
    }
    // Bars and slots are spoken from 1: column 18 is 18 / 16 + 1 = bar 2, slot 18 % 16 + 1 = 3.
    // The negative columns must be handled before this, as -1 would come out as bar 1, slot 0.
    return QStringLiteral("%1小節 %2")
        .arg(column / kColumnsPerBar + 1)
        .arg(column % kColumnsPerBar + 1);
}

QString PlaceContentName(const ScoreEditor& editor, int column, int line) {
    if (column == StaffCursor::kKeySignatureColumn) {
        return MarkName(editor.keySignaturePicture(line));
    }
    if (column == StaffCursor::kPreviousNoteColumn) {
        const QString& picture = editor.previousNotePicture(line);
        if (picture == kStartNotePicture) {
            return QStringLiteral("指定");
        }
        return picture == kStartNoteHintPicture ? QStringLiteral("未指定") : kEmpty.toString();
    }
    const ScoreGrid& grid = editor.grid();
    const int index = column * ScoreGrid::kRows + line;
    switch (grid.CellState.at(index)) {
        case 1:
            return LengthName(grid.CellLength.at(index), u"音符");
        case 2:
            return LengthName(grid.CellLength.at(index), u"休符");
        default:
            return MarkName(editor.cellPicture(index));
    }
}

}  // namespace ob
