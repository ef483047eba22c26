#include "score/note_pitch.h"

#include <QString>

#include "common/note_letters.h"

namespace ob {

namespace {

// The octave group whose "d" the player reaches as middle C: the start prefix
// leaves the player's starting octave at treble group 2 and bass group 4.
int MiddleCGroup(int clef) {
    return clef == 0 ? 2 : 4;
}

}  // namespace

int OctaveNumber(int clef, int row) {
    return 4 + OctaveGroup(clef, row) - MiddleCGroup(clef);
}

int ConvertedPitch(const ScoreGrid& grid, int cellIndex) {
    const int row = RowOf(cellIndex);
    const QString letter = PitchLetter(grid.Clef, row);
    return 12 * (OctaveNumber(grid.Clef, row) + 1) +
           NoteLetterSemitone(letter.isEmpty() ? u'd' : letter.front().unicode()).value_or(0) +
           AccidentalOf(grid, cellIndex);
}

}  // namespace ob
