#pragma once

#include <QString>
#include <array>

#include "score/score_grid.h"

namespace ob {

// What the user has entered on the score window, as one value: what a score
// file keeps and what an undo step puts back. The working fields of the grid,
// the length option and the scroll bar are not part of it.
struct ScoreContent {
    // Per cell, as ScoreGrid::CellState and ScoreGrid::CellLength: a length text
    // of the length table for a note or rest, empty otherwise.
    std::array<int, ScoreGrid::kCells> cellState{};
    std::array<QString, ScoreGrid::kCells> cellLength{};
    // The sign each key-signature line shows: 0 none, 1 sharp, 2 flat. At most
    // one line of a pitch class (lines i, i + 7, i + 14) shows a sign, and the
    // whole class takes its value.
    std::array<int, ScoreGrid::kRows> keySignatureSign{};
    int clef = 0;               // 0 treble, 1 bass
    int previousNoteLine = -1;  // 0..20, the line marked in the previous-note column; -1 none
    QString pBox;               // the "P" box text
    int monitorInstrument = 1;  // 1 normal, 2 drum set

    friend bool operator==(const ScoreContent&, const ScoreContent&) = default;
};

// Whether every field holds a value the score window can show: states 0..5, a
// table length exactly on notes and rests, at most one sign per pitch class,
// clef 0 or 1, a line -1..20, instrument 1 or 2.
bool IsValidContent(const ScoreContent& content);

}  // namespace ob
