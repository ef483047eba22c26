#pragma once

#include <QString>

#include "score/score_grid.h"

namespace ob {

enum class ConvertResult {
    Converted,
    NoStartNote,  // no previous-note line is marked; nothing was produced
};

// Walks the 1344 cells and builds the MML line ("┃d4[m4s8]8 ... ┃") into `mml`.
// On NoStartNote `mml` is left untouched; the caller shows the message and the hints.
ConvertResult Convert(ScoreGrid& grid, QString& mml);

// The per-cell steps, working on grid.CellIndex through the grid's own fields.
void EmitTreblePitch(ScoreGrid& grid);
void EmitBassPitch(ScoreGrid& grid);
void OpenChord(ScoreGrid& grid);
void CloseChord(ScoreGrid& grid);

}  // namespace ob
