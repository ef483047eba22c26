#pragma once

#include <QString>

#include "score/mml_converter.h"
#include "score/score_grid.h"

// The reference for the differential test of the conversion: the plain cell-by-cell
// walk that runs all four per-cell steps on every one of the 1344 cells and appends
// all six tokens of each. It is kept as it was written, slow and obvious, so that
// the converter of the application can be checked against it byte for byte.
namespace ob::reference {

ConvertResult Convert(ScoreGrid& grid, QString& mml);

void EmitTreblePitch(ScoreGrid& grid);
void EmitBassPitch(ScoreGrid& grid);
void OpenChord(ScoreGrid& grid);
void CloseChord(ScoreGrid& grid);

}  // namespace ob::reference
