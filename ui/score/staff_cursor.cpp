/*
 * Moves the keyboard cursor and maps keys to staff actions. The view first asks StaffKeyActionOf,
 * then passes a Move key to StaffCursor::Move, so both must list the same movement keys.
 */
#include "ui/score/staff_cursor.h"

#include <algorithm>

namespace ob {

void StaffCursor::MoveTo(int column, int line) {
    // The cursor stops at the edges and does not wrap: Left in column -2 stays there.
    m_column = std::clamp(column, kFirstColumn, kLastColumn);
    m_line = std::clamp(line, 0, ScoreGrid::kRows - 1);
}

// The result tells whether the key is a movement key, not whether the cursor moved; Up on the top
// line still returns true.
bool StaffCursor::Move(Qt::Key key) {
    switch (key) {
        case Qt::Key_Up:
            // Lines count from the lowest, so up adds one.
            MoveTo(m_column, m_line + 1);
            return true;
        case Qt::Key_Down:
            MoveTo(m_column, m_line - 1);
            return true;
        case Qt::Key_Left:
            MoveTo(m_column - 1, m_line);
            return true;
        case Qt::Key_Right:
            MoveTo(m_column + 1, m_line);
            return true;
        case Qt::Key_Home:
            // Column 0, not kFirstColumn: the two columns left of the grid are reached with Left.
            MoveTo(0, m_line);
            return true;
        case Qt::Key_End:
            MoveTo(kLastColumn, m_line);
            return true;
        default:
            return false;
    }
}

StaffKeyAction StaffKeyActionOf(int key, Qt::KeyboardModifiers modifiers) {
    // The keypad's arrows and Enter are the same keys.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
            // With a modifier held the key is not taken, so Ctrl+Left is passed on.
            return held == Qt::NoModifier ? StaffKeyAction::Move : StaffKeyAction::None;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // An exact match: Ctrl+Shift+Enter is neither click.
            if (held == Qt::ShiftModifier) {
                return StaffKeyAction::RightClick;
            }
            return held == Qt::NoModifier ? StaffKeyAction::LeftClick : StaffKeyAction::None;
        case Qt::Key_Space:
            return held == Qt::NoModifier ? StaffKeyAction::LeftClick : StaffKeyAction::None;
        case Qt::Key_Delete:
            return held == Qt::NoModifier ? StaffKeyAction::Empty : StaffKeyAction::None;
        case Qt::Key_Escape:
            return held == Qt::NoModifier ? StaffKeyAction::Leave : StaffKeyAction::None;
        default:
            return StaffKeyAction::None;
    }
}

}  // namespace ob
