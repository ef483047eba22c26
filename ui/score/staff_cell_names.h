#pragma once

#include <QString>

namespace ob {

class ScoreEditor;

// The staff's places and what they hold, in the words a screen reader speaks.
// Lines are numbered 0..20 from the lowest; columns as the staff cursor numbers
// them (StaffCursor).

// The pitch line's note name and octave under a clef: 「ド4」 for middle C.
QString LineName(int clef, int line);
// 「調号」, 「前の音」, or the bar and slot of a grid column: 「1小節 3」.
QString ColumnName(int column);
// What the place shows: 「4分音符」「付点8分休符」「♯」「空」...
QString PlaceContentName(const ScoreEditor& editor, int column, int line);

}  // namespace ob
