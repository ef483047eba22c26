#pragma once

#include <Qt>

#include "score/score_grid.h"

namespace ob {

// The cell cursor of the staff when it is driven from the keyboard: a pitch
// line and a column, where columns 0..63 are the grid's and the two columns at
// its left are the key-signature and previous-note columns.
class StaffCursor {
  public:
    static constexpr int kKeySignatureColumn = -2;
    static constexpr int kPreviousNoteColumn = -1;
    static constexpr int kFirstColumn = kKeySignatureColumn;
    static constexpr int kLastColumn = ScoreGrid::kColumns - 1;
    // The grid columns and the two at their left.
    static constexpr int kColumnCount = kLastColumn - kFirstColumn + 1;

    int column() const { return m_column; }
    int line() const { return m_line; }
    bool onGrid() const { return m_column >= 0; }
    // The grid cell under the cursor; only while it is on the grid.
    int cellIndex() const { return m_column * ScoreGrid::kRows + m_line; }

    // Puts the cursor on a place, clamped to the staff.
    void MoveTo(int column, int line);
    // Up and Down one line, Left and Right one column, Home and End the first
    // and last grid column. False for any other key, which moves nothing.
    bool Move(Qt::Key key);

  private:
    int m_column = 0;
    // The middle line of the staff.
    int m_line = 10;
};

// What a key pressed on the staff does.
enum class StaffKeyAction {
    None,        // not the staff's: the window handles it
    Move,        // StaffCursor::Move
    LeftClick,   // as a left click on the cell: Enter, Space
    RightClick,  // as a right click, a rest: Shift+Enter
    Empty,       // Delete: the cell is emptied
    Leave,       // Escape: the focus goes back where it came from
};
StaffKeyAction StaffKeyActionOf(int key, Qt::KeyboardModifiers modifiers);

}  // namespace ob
