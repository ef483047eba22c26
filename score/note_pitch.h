#pragma once

#include "score/score_grid.h"

namespace ob {

// The MIDI pitch (middle C = 60) that the converted melody gives the note in a
// cell: its line's letter and octave group under the clef, sharpened or
// flattened by the line's key signature or by the mark in the cell to its left,
// exactly as the conversion reads them. The start prefix of the play file puts
// every octave group at a fixed octave, so the pitch never depends on the notes
// before it nor on the chosen previous-note line. The cell need not hold a note.
int ConvertedPitch(const ScoreGrid& grid, int cellIndex);

// The octave number of a 1-based row under a clef as the player sounds it,
// where middle C begins octave 4.
int OctaveNumber(int clef, int row);

}  // namespace ob
