#include "score/score_grid.h"

namespace ob {
int ColumnOf(int) { return 0; }
int RowOf(int) { return 0; }
int CellIndexOf(int, int) { return 0; }
int OctaveGroup(int, int) { return 0; }
QString PitchLetter(int, int) { return {}; }
const std::array<NoteLength, kNoteLengthCount>& NoteLengthTable() {
    static const std::array<NoteLength, kNoteLengthCount> table{};
    return table;
}
}  // namespace ob
