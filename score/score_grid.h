#pragma once

#include <QString>
#include <array>

namespace ob {

// The state of the staff grid that note entry, the staff controls and the
// converter share. Fields keep the names the rest of the system uses for them;
// they are plain data read and written directly by the score editor's handlers.
struct ScoreGrid {
    static constexpr int kColumns = 64;
    static constexpr int kRows = 21;
    static constexpr int kCells = kColumns * kRows;  // 1344

    // Per cell: 0 empty, 1 note, 2 rest, 3 sharp mark, 4 flat mark, 5 natural mark.
    // Sized as designed; only 0..1343 are cells.
    std::array<int, 1381> CellState{};
    // The length text of a note or rest cell, empty otherwise.
    std::array<QString, 1345> CellLength{};

    // Per row (index Row - 1): 0 none, 1 sharp, 2 flat.
    std::array<int, kRows> KeySignature{};

    int Clef = 0;  // 0 treble, 1 bass
    int StartNoteSet = 0;
    int StartOctaveGroup = 0;
    int LengthIndex = 4;
    int RestInput = 0;
    int MonitorInstrument = 1;  // 1 normal, 2 drum set
    QString PValue;
    int LastScrollValue = 100;

    // Working fields of the converter.
    int CellIndex = 0;
    int Column = 0;
    int Row = 0;
    int CurrentOctaveGroup = 0;
    int InChord = 0;
    QString ChordLength;
    QString ChordOpenToken;
    QString OctaveToken;
    QString NoteToken;
    QString AccidentalToken;
    QString LengthToken;
    QString ChordCloseToken;
};

// 1-based column of a cell index, by the designed floating-point formula:
// 1344 gives 65, which the converter reads as "no further cell".
int ColumnOf(int cellIndex);
// 1-based row of a cell index (1 is the lowest line).
int RowOf(int cellIndex);
// Cell index of a 1-based column and row.
int CellIndexOf(int column, int row);

// Octave group 1..4 of a 1-based row under a clef (0 treble, any other bass).
int OctaveGroup(int clef, int row);
// One-letter MML pitch of a 1-based row under a clef.
QString PitchLetter(int clef, int row);
// The sign a note in a cell takes: +1 sharp, -1 flat, 0 none. The key signature
// of its line gives it, and a mark in the cell directly to its left, in the same
// line, replaces it; a natural mark takes it away.
int AccidentalOf(const ScoreGrid& grid, int cellIndex);

struct NoteLength {
    QString text;         // "4."
    QString pictureName;  // "\45.bmp"
};
inline constexpr int kNoteLengthCount = 14;
const std::array<NoteLength, kNoteLengthCount>& NoteLengthTable();

}  // namespace ob
