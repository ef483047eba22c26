#include "score/score_grid.h"

#include <cmath>

namespace ob {

namespace {

// Entry 1 has to agree with FirstDoRow for the same clef, or the octave would change at another
// row than the letter "d".
constexpr std::array<int, 4> kFirstRowOfGroup[2] = {
    {1, 5, 12, 19},  // treble: "d" begins groups 2 to 4 at rows 5, 12 and 19
    {1, 3, 10, 17},  // bass: "d" at rows 3, 10 and 17
};

// The row (1-based) whose letter is "d" at the bottom of group 2.
int FirstDoRow(int clef) {
    return clef == 0 ? 5 : 3;
}

bool IsRow(int row) {
    return row >= 1 && row <= ScoreGrid::kRows;
}

}  // namespace

// The 0.01 keeps row 21 in its own column: index 20 gives 21 / 21.0 - 0.01 = 0.99, so column 1;
// index 21 gives about 1.04, so column 2.
int ColumnOf(int cellIndex) {
    // The floating-point form is the designed one; for 0..1344 it equals
    // cellIndex / 21 + 1, and 1344 gives 65, past the last column.
    return static_cast<int>(std::floor((cellIndex + 1) / 21.0 - 0.01)) + 1;
}

int RowOf(int cellIndex) {
    return cellIndex + 1 - ScoreGrid::kRows * (ColumnOf(cellIndex) - 1);
}

int CellIndexOf(int column, int row) {
    return ScoreGrid::kRows * (column - 1) + (row - 1);
}

// The last group whose first row is reached wins: treble row 12 passes 5 and 12 but not 19, giving
// 3. A row off the grid gives 0.
int OctaveGroup(int clef, int row) {
    if (!IsRow(row)) {
        return 0;
    }
    const std::array<int, 4>& first = kFirstRowOfGroup[clef == 0 ? 0 : 1];
    int group = 1;
    for (int g = 1; g < 4; ++g) {
        if (row >= first[g]) {
            group = g + 1;
        }
    }
    return group;
}

QString PitchLetter(int clef, int row) {
    if (!IsRow(row)) {
        return {};
    }
    static const QString kLetters[7] = {
        QStringLiteral("d"), QStringLiteral("r"), QStringLiteral("m"), QStringLiteral("f"),
        QStringLiteral("s"), QStringLiteral("l"), QStringLiteral("c"),
    };
    const int fromDo = row - FirstDoRow(clef == 0 ? 0 : 1);
    // A C++ remainder keeps the sign of the dividend, hence the added 7: treble row 1 gives -4,
    // then 3, which is "f".
    return kLetters[((fromDo % 7) + 7) % 7];
}

int AccidentalOf(const ScoreGrid& grid, int cellIndex) {
    // A mark to the left decides; the first column has no cell to its left.
    if (cellIndex >= ScoreGrid::kRows) {
        switch (grid.CellState[cellIndex - ScoreGrid::kRows]) {
            case 3:
                return 1;
            case 4:
                return -1;
            case 5:
                return 0;
            default:
                break;
        }
    }
    switch (grid.KeySignature[RowOf(cellIndex) - 1]) {
        case 1:
            return 1;
        case 2:
            return -1;
        default:
            return 0;
    }
}

const std::array<NoteLength, kNoteLengthCount>& NoteLengthTable() {
    static const std::array<NoteLength, kNoteLengthCount> table{{
        {QStringLiteral("1"), QStringLiteral("\\1.bmp")},
        {QStringLiteral("1."), QStringLiteral("\\15.bmp")},
        {QStringLiteral("2"), QStringLiteral("\\2.bmp")},
        {QStringLiteral("2."), QStringLiteral("\\25.bmp")},
        {QStringLiteral("4"), QStringLiteral("\\4.bmp")},
        {QStringLiteral("4."), QStringLiteral("\\45.bmp")},
        {QStringLiteral("8"), QStringLiteral("\\8.bmp")},
        {QStringLiteral("8."), QStringLiteral("\\85.bmp")},
        {QStringLiteral("16"), QStringLiteral("\\16.bmp")},
        {QStringLiteral("16."), QStringLiteral("\\165.bmp")},
        {QStringLiteral("32"), QStringLiteral("\\32.bmp")},
        {QStringLiteral("32."), QStringLiteral("\\325.bmp")},
        {QStringLiteral("64"), QStringLiteral("\\64.bmp")},
        {QStringLiteral("64."), QStringLiteral("\\645.bmp")},
    }};
    return table;
}

}  // namespace ob
