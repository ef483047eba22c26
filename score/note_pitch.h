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

}  // namespace ob
