// The staff cursor and the keys the staff takes, without a window.
#include <QTest>

#include "ui/score/staff_cursor.h"

using namespace ob;

// Lets the enum be stored in a test-data column and fetched again. The macro has to stand at
// global scope, outside the class and any namespace.
Q_DECLARE_METATYPE(StaffKeyAction)

class StaffCursorTest final : public QObject {
    Q_OBJECT
  private slots:
    void keyActions_data();
    void keyActions();
    void moveToClamps_data();
    void moveToClamps();
};

// Unmodified keys move, click, empty or leave; Shift turns the Enter click into a right click.
// Other combinations give None, which leaves them to the window or the focus chain.
void StaffCursorTest::keyActions_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<StaffKeyAction>("action");
    // A data column accepts only its exact type. A bare Qt::NoModifier is a plain enum value, so
    // it is converted once here, and single modifiers are wrapped in the same way below.
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTest::newRow("Up") << int(Qt::Key_Up) << none << StaffKeyAction::Move;
    // Qt adds KeypadModifier to keys from the keypad. It must not count as a modifier here, or End
    // and Enter on the keypad would do nothing.
    QTest::newRow("keypad End") << int(Qt::Key_End) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                << StaffKeyAction::Move;
    QTest::newRow("Shift+Left is not a move")
        << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::ShiftModifier) << StaffKeyAction::None;
    QTest::newRow("Ctrl+Home is the window's")
        << int(Qt::Key_Home) << Qt::KeyboardModifiers(Qt::ControlModifier) << StaffKeyAction::None;
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << StaffKeyAction::LeftClick;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << StaffKeyAction::LeftClick;
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                 << StaffKeyAction::RightClick;
    QTest::newRow("Shift+keypad Enter")
        << int(Qt::Key_Enter) << (Qt::ShiftModifier | Qt::KeypadModifier)
        << StaffKeyAction::RightClick;
    QTest::newRow("Ctrl+Enter does nothing")
        << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier)
        << StaffKeyAction::None;
    QTest::newRow("Space") << int(Qt::Key_Space) << none << StaffKeyAction::LeftClick;
    QTest::newRow("Alt+Space is the window manager's")
        << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::AltModifier) << StaffKeyAction::None;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << StaffKeyAction::Empty;
    QTest::newRow("Shift+Delete does nothing")
        << int(Qt::Key_Delete) << Qt::KeyboardModifiers(Qt::ShiftModifier) << StaffKeyAction::None;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << none << StaffKeyAction::Leave;
    QTest::newRow("a letter") << int(Qt::Key_A) << none << StaffKeyAction::None;
    QTest::newRow("Tab stays the focus chain's")
        << int(Qt::Key_Tab) << none << StaffKeyAction::None;
}

void StaffCursorTest::keyActions() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(StaffKeyAction, action);
    QCOMPARE(StaffKeyActionOf(key, modifiers), action);
}

// Columns are held to -2..63 and lines to 0..20, each on its own: a column out of range leaves the
// line as asked. The rows go one step past three of the edges and far past them.
void StaffCursorTest::moveToClamps_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("expectedColumn");
    QTest::addColumn<int>("expectedLine");
    QTest::addColumn<bool>("onGrid");
    QTest::newRow("inside") << 30 << 7 << 30 << 7 << true;
    // The two side columns are valid places for the cursor but not part of the grid, so they stay
    // unclamped and onGrid is false.
    QTest::newRow("key-signature column") << -2 << 0 << -2 << 0 << false;
    QTest::newRow("previous-note column") << -1 << 20 << -1 << 20 << false;
    QTest::newRow("left of everything") << -50 << 3 << -2 << 3 << false;
    QTest::newRow("right of the grid") << 64 << 3 << 63 << 3 << true;
    QTest::newRow("below the lowest line") << 5 << -1 << 5 << 0 << true;
    QTest::newRow("above the top line") << 5 << 21 << 5 << 20 << true;
    QTest::newRow("far out") << 1000000 << -1000000 << 63 << 0 << true;
}

void StaffCursorTest::moveToClamps() {
    QFETCH(int, column);
    QFETCH(int, line);
    QFETCH(int, expectedColumn);
    QFETCH(int, expectedLine);
    QFETCH(bool, onGrid);
    StaffCursor cursor;
    cursor.MoveTo(column, line);
    QCOMPARE(cursor.column(), expectedColumn);
    QCOMPARE(cursor.line(), expectedLine);
    QCOMPARE(cursor.onGrid(), onGrid);
    if (onGrid) {
        QCOMPARE(cursor.cellIndex(), expectedColumn * 21 + expectedLine);
    }
    // A key that is not a move leaves it where it is.
    QVERIFY(!cursor.Move(Qt::Key_A));
    QCOMPARE(cursor.column(), expectedColumn);
}

// The test class is defined in this source file, so its generated moc code has to be included here
// as well.
QTEST_MAIN(StaffCursorTest)
#include "tst_staff_cursor.moc"
