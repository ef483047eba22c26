/*
 * Checks a whole score value by walking the cells, then the key-signature lines by pitch class,
 * then the single settings, and answers false at the first thing that does not fit.
 */
#include "score/score_content.h"

#include <algorithm>

namespace ob {

bool IsValidContent(const ScoreContent& content) {
    const auto& lengths = NoteLengthTable();
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        const int state = content.cellState[i];
        const QString& length = content.cellLength[i];
        if (state < 0 || state > 5) {
            return false;
        }
        const bool sounds = state == 1 || state == 2;
        const bool known =
            std::any_of(lengths.begin(), lengths.end(),
                        [&](const NoteLength& entry) { return entry.text == length; });
        // A note or rest (1, 2) needs a table length and the other states must have none, so state
        // 3 with a leftover length is refused.
        if (sounds ? !known : !length.isEmpty()) {
            return false;
        }
    }
    for (int pitchClass = 0; pitchClass < 7; ++pitchClass) {
        int signs = 0;
        for (int line = pitchClass; line < ScoreGrid::kRows; line += 7) {
            const int sign = content.keySignatureSign[line];
            if (sign < 0 || sign > 2) {
                return false;
            }
            signs += sign != 0 ? 1 : 0;
        }
        if (signs > 1) {
            return false;
        }
    }
    return (content.clef == 0 || content.clef == 1) && content.previousNoteLine >= -1 &&
           content.previousNoteLine < ScoreGrid::kRows &&
           (content.monitorInstrument == 1 || content.monitorInstrument == 2);
}

}  // namespace ob
