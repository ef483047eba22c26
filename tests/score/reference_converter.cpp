#include "tests/score/reference_converter.h"

#include "common/numeric_text.h"

namespace ob::reference {

namespace {

constexpr int kLastCell = ScoreGrid::kCells - 1;  // 1343

bool IsNoteOrRest(int state) {
    return state == 1 || state == 2;
}

// The octave mark for a move of `steps` groups; the groups are 1..4, so a move
// is never more than three.
QString OctaveMark(int steps) {
    switch (steps) {
        case 3:
            return QStringLiteral("<<<");
        case 2:
            return QStringLiteral("<<");
        case 1:
            return QStringLiteral("<");
        case -1:
            return QStringLiteral(">");
        case -2:
            return QStringLiteral(">>");
        case -3:
            return QStringLiteral(">>>");
        default:
            return {};
    }
}

void EmitPitch(ScoreGrid& grid, int clef) {
    grid.OctaveToken.clear();
    grid.NoteToken.clear();
    grid.AccidentalToken.clear();
    const int state = grid.CellState[grid.CellIndex];
    if (state == 1) {
        grid.Column = ColumnOf(grid.CellIndex);
        grid.Row = RowOf(grid.CellIndex);

        const int key = grid.KeySignature[grid.Row - 1];
        if (key == 1) {
            grid.AccidentalToken = QStringLiteral("+");
        } else if (key == 2) {
            grid.AccidentalToken = QStringLiteral("-");
        }
        // Only a mark directly to the left, in the same row, counts.
        if (grid.CellIndex > ScoreGrid::kRows - 1) {
            const int left = grid.CellState[grid.CellIndex - ScoreGrid::kRows];
            if (left == 3) {
                grid.AccidentalToken = QStringLiteral("+");
            } else if (left == 4) {
                grid.AccidentalToken = QStringLiteral("-");
            } else if (left == 5) {
                grid.AccidentalToken.clear();
            }
        }

        const int group = OctaveGroup(clef, grid.Row);
        grid.OctaveToken = OctaveMark(group - grid.CurrentOctaveGroup);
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

// The calls name the reference steps: lookup by argument would also find the
// converter's own steps of the same names.
ConvertResult Convert(ScoreGrid& grid, QString& mml) {
    if (grid.StartNoteSet == 0) {
        return ConvertResult::NoStartNote;
    }
    grid.CurrentOctaveGroup = grid.StartOctaveGroup;
    QString text = QStringLiteral("┃");
    text.reserve(4096);
    grid.InChord = 0;
    static const QString kBarMark = QStringLiteral("   ┃");
    for (grid.CellIndex = 0; grid.CellIndex <= kLastCell; ++grid.CellIndex) {
        if (grid.Clef == 0) {
            reference::EmitTreblePitch(grid);
        } else if (grid.Clef == 1) {
            reference::EmitBassPitch(grid);
        }
        reference::OpenChord(grid);
        reference::CloseChord(grid);
        text += grid.ChordOpenToken;
        text += grid.OctaveToken;
        text += grid.NoteToken;
        text += grid.AccidentalToken;
        text += grid.LengthToken;
        text += grid.ChordCloseToken;
        // After the top cell of columns 16, 32, 48 and 64.
        if ((grid.CellIndex + 1) % (16 * ScoreGrid::kRows) == 0) {
            text += kBarMark;
        }
    }
    mml = text;
    return ConvertResult::Converted;
}

}  // namespace ob::reference
