#include "score/mml_converter.h"

#include <QStringView>

#include "common/numeric_text.h"

namespace ob {

namespace {

constexpr int kLastCell = ScoreGrid::kCells - 1;  // 1343
constexpr int kBarCells = 16 * ScoreGrid::kRows;  // a bar mark follows every 336 cells
constexpr QStringView kBarMark = u"   ┃";

bool IsNoteOrRest(int state) {
    return state == 1 || state == 2;
}

// The octave mark for a move of `steps` groups; the groups are 1..4, so a move
// is never more than three.
QStringView OctaveMarkView(int steps) {
    // Views made at compile time; a view made from a literal at run time would
    // measure its length at every call.
    static constexpr QStringView kMarks[] = {u">>>", u">>", u">", {}, u"<", u"<<", u"<<<"};
    return steps >= -3 && steps <= 3 ? kMarks[steps + 3] : QStringView();
}

void EmitPitch(ScoreGrid& grid, int clef) {
    grid.OctaveToken.clear();
    grid.NoteToken.clear();
    grid.AccidentalToken.clear();
    const int state = grid.CellState[grid.CellIndex];
    if (state == 1) {
        grid.Column = ColumnOf(grid.CellIndex);
        grid.Row = RowOf(grid.CellIndex);

        const int sign = AccidentalOf(grid, grid.CellIndex);
        if (sign > 0) {
            grid.AccidentalToken = QStringLiteral("+");
        } else if (sign < 0) {
            grid.AccidentalToken = QStringLiteral("-");
        }

        const int group = OctaveGroup(clef, grid.Row);
        grid.OctaveToken = OctaveMarkView(group - grid.CurrentOctaveGroup).toString();
        grid.CurrentOctaveGroup = group;

        grid.NoteToken = PitchLetter(clef, grid.Row);
    } else if (state == 2) {
        // A rest keeps the octave memory and the row of the last note.
        grid.Column = ColumnOf(grid.CellIndex);
        grid.NoteToken = QStringLiteral("_");
    }
}

}  // namespace

void EmitTreblePitch(ScoreGrid& grid) {
    EmitPitch(grid, 0);
}

void EmitBassPitch(ScoreGrid& grid) {
    EmitPitch(grid, 1);
}

void OpenChord(ScoreGrid& grid) {
    grid.ChordOpenToken.clear();
    if (!IsNoteOrRest(grid.CellState[grid.CellIndex])) {
        return;
    }
    int i = grid.CellIndex + 1;
    while (i <= kLastCell && !IsNoteOrRest(grid.CellState[i])) {
        ++i;
    }
    // No further member gives 1344, whose column 65 matches no column.
    if (ColumnOf(i) == grid.Column && grid.InChord == 0) {
        grid.ChordOpenToken = QStringLiteral("[");
        grid.InChord = 1;
    }
}

void CloseChord(ScoreGrid& grid) {
    grid.ChordCloseToken.clear();
    const QString& length = grid.CellLength[grid.CellIndex];
    grid.LengthToken = length;
    if (grid.InChord == 1) {
        const double value = NumericValue(length);
        const double chordValue = NumericValue(grid.ChordLength);
        if (value > chordValue) {
            grid.ChordLength = length;
        } else if (length != grid.ChordLength && value == chordValue) {
            // Dotted and undotted members of the same number: the chord goes on
            // for the number itself, written behind a sign position (" 4").
            grid.ChordLength = SignPositionText(chordValue);
        }
    }
    if (grid.InChord == 1 &&
        grid.CellIndex + 1 - ScoreGrid::kRows * (grid.Column - 1) == ScoreGrid::kRows) {
        grid.ChordCloseToken = u']' + grid.ChordLength;
        grid.InChord = 0;
        grid.ChordLength.clear();
    }
}

// The four steps on every cell, all six tokens appended. A clef other than 0 and 1,
// which no window sets, runs no pitch step: the tokens of earlier cells stay, and so
// every cell may carry text.
ConvertResult Convert(ScoreGrid& grid, QString& mml) {
    if (grid.StartNoteSet == 0) {
        return ConvertResult::NoStartNote;
    }
    grid.CurrentOctaveGroup = grid.StartOctaveGroup;
    grid.InChord = 0;
    mml = QStringLiteral("┃");
    for (grid.CellIndex = 0; grid.CellIndex <= kLastCell; ++grid.CellIndex) {
        if (grid.Clef == 0) {
            EmitTreblePitch(grid);
        } else if (grid.Clef == 1) {
            EmitBassPitch(grid);
        }
        OpenChord(grid);
        CloseChord(grid);
        mml += grid.ChordOpenToken;
        mml += grid.OctaveToken;
        mml += grid.NoteToken;
        mml += grid.AccidentalToken;
        mml += grid.LengthToken;
        mml += grid.ChordCloseToken;
        if ((grid.CellIndex + 1) % kBarCells == 0) {
            mml += kBarMark;
        }
    }
    return ConvertResult::Converted;
}

}  // namespace ob
