// Note entry by keys on the staff against the same entry by mouse clicks: the
// focus key, the cursor moves, Enter, Space, Shift+Enter, Delete and Escape.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include "tests/ui_score/picture_names.h"
#include "tests/ui_score/score_window_rig.h"
#include "ui/score/staff_cursor.h"

using namespace ob;
using namespace ob::test;

namespace {

// One step of entry, done by keys on one window and by the mouse on another.
enum class Op {
    Note,     // Enter / a left click
    Space,    // Space / a left click
    Rest,     // Shift+Enter / a right click
    Erase,    // Delete / a left click on a filled cell, nothing on an empty one
    Sharp,    // the ♯ option, clicked on both
    Length8,  // the length option 8, clicked on both
    Undo,     // Ctrl+Z on both
};

// Sharp, Length8 and Undo act on no place, so their column and line go unread and the rows pass 0,
// 0 for them.
struct Step {
    Op op;
    int column = 0;  // as the staff cursor numbers them: -2, -1 and the grid's 0..63
    // Counted upwards from the lowest line: 0 is the lowest and 20 the top.
    int line = 0;
};
using Steps = QList<Step>;

// A shown, active score window whose keys go where a user's keys go.
struct KeyWindow : ScoreWindowRig {
    // Key() sends its keys to the window, and the focus decides which widget gets them. So the
    // window must be active and the focus settled in Text1 before the first key, or a key could
    // arrive before anything can take it.
    KeyWindow() {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTRY_VERIFY(form->text1()->hasFocus());
    }
    // The event goes to the window and not straight to the staff, so a shortcut such as Ctrl+E
    // gets its turn and a test notices when the focus is in the wrong place.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form->windowHandle(), key, modifiers);
    }
    // To a place by arrows only, from wherever the cursor is.
    void CursorTo(int column, int line) {
        // Home sets the column to 0 and leaves the line alone, which gives the two loops below a
        // known start. For column -2 the first loop presses Left twice and the second does not
        // run; for column 3 only the second runs, with three Rights.
        Key(Qt::Key_Home);
        for (int c = 0; c > column; --c) {
            Key(Qt::Key_Left);
        }
        for (int c = 0; c < column; ++c) {
            Key(Qt::Key_Right);
        }
        // The lines have no key like Home, so the cursor itself is asked after each press. The
        // line must lie in 0..20: the cursor stops at both ends, and a line beyond them would
        // never be reached.
        while (staff().Cursor().line() < line) {
            Key(Qt::Key_Up);
        }
        while (staff().Cursor().line() > line) {
            Key(Qt::Key_Down);
        }
        QCOMPARE(staff().Cursor().column(), column);
        QCOMPARE(staff().Cursor().line(), line);
    }
};

void ClickPlace(ScoreWindowRig& rig, int column, int line, Qt::MouseButton button) {
    if (column == StaffCursor::kKeySignatureColumn) {
        QTest::mouseClick(&rig.staff(), button, {}, StaffView::KeySignaturePoint(line));
    } else if (column == StaffCursor::kPreviousNoteColumn) {
        QTest::mouseClick(&rig.staff(), button, {}, StaffView::PreviousNotePoint(line));
    } else {
        rig.ClickCell(column * ScoreGrid::kRows + line, button);
    }
}

// Works in two stages: steps without a place are done and return at once, and the others first
// walk the cursor to their place and then press one key. The staff must have the focus on entry
// and has to keep it for the next step.
void ByKeys(KeyWindow& rig, const Step& step) {
    switch (step.op) {
        case Op::Sharp:
            rig.ClickOption(rig.form->option2());
            // The option was clicked with the mouse, so Ctrl+E puts the focus on the staff again;
            // without it the arrows of the next step could go to the option.
            rig.Key(Qt::Key_E, Qt::ControlModifier);
            return;
        case Op::Length8:
            rig.ClickOption(rig.form->option1(6));
            rig.Key(Qt::Key_E, Qt::ControlModifier);
            return;
        case Op::Undo:
            rig.Key(Qt::Key_Z, Qt::ControlModifier);
            return;
        default:
            break;
    }
    // Done even when the cursor is already there, so entering twice at 3, 7 also goes Home and
    // back between the two Enters.
    rig.CursorTo(step.column, step.line);
    switch (step.op) {
        case Op::Note:
            rig.Key(Qt::Key_Return);
            break;
        case Op::Space:
            rig.Key(Qt::Key_Space);
            break;
        case Op::Rest:
            rig.Key(Qt::Key_Return, Qt::ShiftModifier);
            break;
        case Op::Erase:
            rig.Key(Qt::Key_Delete);
            break;
        default:
            break;
    }
}

// Gives the expected result: the same step as ByKeys, by clicks and the menu action alone. It
// needs no active window.
void ByMouse(ScoreWindowRig& rig, const Step& step) {
    switch (step.op) {
        case Op::Sharp:
            rig.ClickOption(rig.form->option2());
            break;
        case Op::Length8:
            rig.ClickOption(rig.form->option1(6));
            break;
        case Op::Undo:
            rig.form->mundo()->trigger();
            break;
        case Op::Note:
        case Op::Space:
            ClickPlace(rig, step.column, step.line, Qt::LeftButton);
            break;
        case Op::Rest:
            ClickPlace(rig, step.column, step.line, Qt::RightButton);
            break;
        case Op::Erase:
            // Delete leaves an empty cell empty, while a left click would put a note there, so the
            // click is made only on a filled cell. The column is tested first because the two
            // columns outside the grid have no cell: -1, 4 would read index -21 + 4 = -17.
            if (step.column >= 0 &&
                rig.grid().CellState[step.column * ScoreGrid::kRows + step.line] != 0) {
                ClickPlace(rig, step.column, step.line, Qt::LeftButton);
            }
            break;
    }
}

// Everything a user sees or can take back: the model, every picture, the note
// indicator, the MML box and the undo steps with their names.
void CompareWindows(KeyWindow& keys, ScoreWindowRig& mouse) {
    const ScoreGrid& a = keys.grid();
    const ScoreGrid& b = mouse.grid();
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        QCOMPARE(a.CellState[i], b.CellState[i]);
        QCOMPARE(a.CellLength[i], b.CellLength[i]);
        QCOMPARE(keys.staff().cellPicture(i), mouse.staff().cellPicture(i));
    }
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        QCOMPARE(a.KeySignature[line], b.KeySignature[line]);
        QCOMPARE(keys.staff().keySignaturePicture(line), mouse.staff().keySignaturePicture(line));
        QCOMPARE(keys.staff().previousNotePicture(line), mouse.staff().previousNotePicture(line));
    }
    QCOMPARE(a.StartNoteSet, b.StartNoteSet);
    QCOMPARE(a.StartOctaveGroup, b.StartOctaveGroup);
    QCOMPARE(a.RestInput, b.RestInput);
    QCOMPARE(a.LengthIndex, b.LengthIndex);
    QCOMPARE(keys.form->label1()->text(), mouse.form->label1()->text());
    QCOMPARE(keys.form->text1()->toPlainText(), mouse.form->text1()->toPlainText());
    // Undone steps that can still be redone count in count() but lie beyond index(), so both are
    // compared, and the loop over the names covers the undone steps too.
    const QUndoStack& sa = keys.form->editor().steps();
    const QUndoStack& sb = mouse.form->editor().steps();
    QCOMPARE(sa.count(), sb.count());
    QCOMPARE(sa.index(), sb.index());
    for (int i = 0; i < sa.count(); ++i) {
        QCOMPARE(sa.text(i), sb.text(i));
    }
    // Taken while the staff still has the focus and shows its frame; the next line takes the focus
    // away, so this grab cannot move below it.
    const QImage staffA = keys.staff().grab().toImage();
    // The cursor frame is the keys' only addition; without the focus both look alike.
    keys.form->text1()->setFocus();
    QCOMPARE(keys.staff().grab().toImage(), mouse.staff().grab().toImage());
    // The action brings the focus back. The same picture as before means that the cursor kept its
    // place while the focus was elsewhere.
    keys.form->mstaff()->trigger();
    QCOMPARE(keys.staff().grab().toImage(), staffA);
}

}  // namespace

// The data table stores its columns by meta type, so addColumn and QFETCH need the list
// registered. The macro has to stand outside every namespace.
Q_DECLARE_METATYPE(Steps)

class StaffKeysTest final : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test runs the private slots as tests and finds the rows of one by its name with _data
    // added, so the two names must change together.
    void keysDoWhatClicksDo_data();
    void keysDoWhatClicksDo();
    void focusKeyAndEscape_data();
    void focusKeyAndEscape();
    void clickGivesTheFocusAndMovesTheCursor();
    void cursorStopsAtTheEdges_data();
    void cursorStopsAtTheEdges();
    void cursorShowsOnlyWithTheFocus();
    void otherKeysStayTheWindows();
};

// The rows hold steps and no expected results: what the mouse's window shows after the same steps
// is the expectation.
void StaffKeysTest::keysDoWhatClicksDo_data() {
    QTest::addColumn<Steps>("steps");
    QTest::newRow("a note on the lowest line of the first column") << Steps{{Op::Note, 0, 0}};
    QTest::newRow("a note by Space in the last column, top line") << Steps{{Op::Space, 63, 20}};
    QTest::newRow("a rest") << Steps{{Op::Rest, 5, 10}};
    QTest::newRow("Enter on a filled cell empties it") << Steps{{Op::Note, 3, 7}, {Op::Note, 3, 7}};
    QTest::newRow("Shift+Enter on a note empties it") << Steps{{Op::Note, 3, 7}, {Op::Rest, 3, 7}};
    QTest::newRow("Delete empties a note and a rest")
        << Steps{{Op::Note, 1, 4}, {Op::Rest, 2, 6}, {Op::Erase, 1, 4}, {Op::Erase, 2, 6}};
    QTest::newRow("Delete on an empty cell does nothing") << Steps{{Op::Erase, 9, 9}};
    QTest::newRow("an eighth note and a sharp mark")
        << Steps{{Op::Length8, 0, 0}, {Op::Note, 4, 12}, {Op::Sharp, 0, 0}, {Op::Space, 3, 12}};
    QTest::newRow("key signature cycles sharp, flat, none")
        << Steps{{Op::Note, -2, 10}, {Op::Note, -2, 3}, {Op::Note, -2, 3}, {Op::Note, -2, 17}};
    QTest::newRow("Shift+Enter on the key signature does nothing") << Steps{{Op::Rest, -2, 10}};
    QTest::newRow("previous-note line, then another")
        << Steps{{Op::Note, -1, 4}, {Op::Note, -1, 16}};
    // The last note follows two undos. QUndoStack drops undone steps when a new one is pushed, so
    // this row also compares the stacks after such a cut.
    QTest::newRow("undo after keys")
        << Steps{{Op::Note, 10, 10}, {Op::Rest, 11, 11}, {Op::Note, -2, 5},
                 {Op::Undo, 0, 0},   {Op::Undo, 0, 0},   {Op::Note, 12, 12}};
}

void StaffKeysTest::keysDoWhatClicksDo() {
    QFETCH(Steps, steps);
    // The mouse's window first, so that the keys' window is the active one.
    ScoreWindowRig mouse;
    KeyWindow keys;
    // Both spies are connected before the first step, so they hold the signals of the whole run
    // and can be compared in number, order and arguments.
    QSignalSpy keyNotes(&keys.form->editor(), &ScoreEditor::notePlaced);
    QSignalSpy mouseNotes(&mouse.form->editor(), &ScoreEditor::notePlaced);
    keys.Key(Qt::Key_E, Qt::ControlModifier);
    QVERIFY(keys.staff().hasFocus());
    for (const Step& step : steps) {
        ByKeys(keys, step);
        ByMouse(mouse, step);
        // A failed check inside a helper leaves only that helper. Without this test the remaining
        // steps would run on windows that already differ.
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    QVERIFY(keys.staff().hasFocus());
    CompareWindows(keys, mouse);
    // The note preview hears the same notes.
    QCOMPARE(keyNotes, mouseNotes);
}

// The rows are object names for findChild, so they must match the names the form gives its
// widgets.
void StaffKeysTest::focusKeyAndEscape_data() {
    QTest::addColumn<QString>("from");
    QTest::newRow("the MML box") << QStringLiteral("Text1");
    QTest::newRow("the P box") << QStringLiteral("Text2");
    QTest::newRow("the convert button") << QStringLiteral("Command1");
    QTest::newRow("the selected length option") << QStringLiteral("Option1(4)");
}

void StaffKeysTest::focusKeyAndEscape() {
    QFETCH(QString, from);
    KeyWindow rig;
    auto* start = rig.form->findChild<QWidget*>(from);
    QVERIFY(start);
    start->setFocus();
    QVERIFY(start->hasFocus());
    const QString p = rig.form->text2()->text();
    const QString mml = rig.form->text1()->toPlainText();

    rig.Key(Qt::Key_E, Qt::ControlModifier);
    QVERIFY(rig.staff().hasFocus());
    // The key typed nothing into the box it came from.
    QCOMPARE(rig.form->text2()->text(), p);
    QCOMPARE(rig.form->text1()->toPlainText(), mml);
    rig.Key(Qt::Key_Right);
    rig.Key(Qt::Key_Return);
    QCOMPARE(rig.grid().CellState[1 * ScoreGrid::kRows + 10], 1);

    // Escape hands the focus back to the widget that had it before Ctrl+E and takes no entry back.
    rig.Key(Qt::Key_Escape);
    QVERIFY(start->hasFocus());
    QCOMPARE(rig.grid().CellState[1 * ScoreGrid::kRows + 10], 1);
    // The key and what it does are told where the staff is.
    QCOMPARE(rig.form->mstaff()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    QVERIFY(rig.staff().toolTip().contains(QStringLiteral("Ctrl+E")));
}

void StaffKeysTest::clickGivesTheFocusAndMovesTheCursor() {
    KeyWindow rig;
    // Puts the focus in a known box first, because the Escape at the end must lead back to it.
    rig.form->text2()->setFocus();
    const int index = 20 * ScoreGrid::kRows + 3;
    rig.ClickCell(index);
    QVERIFY(rig.staff().hasFocus());
    QCOMPARE(rig.staff().Cursor().column(), 20);
    QCOMPARE(rig.staff().Cursor().line(), 3);
    QCOMPARE(rig.grid().CellState[index], 1);
    // The key goes on from the clicked cell.
    rig.Key(Qt::Key_Right);
    rig.Key(Qt::Key_Return, Qt::ShiftModifier);
    // One column to the right is kRows cells further: 423 + 21 = 444. State 2 is a rest, where the
    // click left a 1 for a note.
    QCOMPARE(rig.grid().CellState[index + ScoreGrid::kRows], 2);
    // The staff already has the focus at this click. The place that Escape returns to must stay
    // Text2 and not become the staff itself.
    rig.ClickKeySignature(8);
    QCOMPARE(rig.staff().Cursor().column(), StaffCursor::kKeySignatureColumn);
    QCOMPARE(rig.staff().Cursor().line(), 8);
    rig.Key(Qt::Key_Escape);
    QVERIFY(rig.form->text2()->hasFocus());
}

void StaffKeysTest::cursorStopsAtTheEdges_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("line");
    // Held as int because the column is a QList<int>; the test turns them back into Qt::Key.
    const int up = Qt::Key_Up, down = Qt::Key_Down, left = Qt::Key_Left, right = Qt::Key_Right;
    QTest::newRow("End") << QList<int>{Qt::Key_End} << 63 << 10;
    QTest::newRow("End then Right") << QList<int>{Qt::Key_End, right, right} << 63 << 10;
    QTest::newRow("Home from the end") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0 << 10;
    QTest::newRow("Left reaches the two columns and stops")
        << QList<int>{left, left, left, left} << StaffCursor::kKeySignatureColumn << 10;
    QTest::newRow("Home from the key signature") << QList<int>{left, left, Qt::Key_Home} << 0 << 10;
    QTest::newRow("Up stops at the top line") << QList<int>(12, up) << 0 << 20;
    QTest::newRow("Down stops at the lowest line") << QList<int>(12, down) << 0 << 0;
}

void StaffKeysTest::cursorStopsAtTheEdges() {
    QFETCH(QList<int>, keys);
    QFETCH(int, column);
    QFETCH(int, line);
    KeyWindow rig;
    rig.Key(Qt::Key_E, Qt::ControlModifier);
    for (const int key : keys) {
        rig.Key(Qt::Key(key));
    }
    QCOMPARE(rig.staff().Cursor().column(), column);
    QCOMPARE(rig.staff().Cursor().line(), line);
    QVERIFY(rig.staff().hasFocus());
}

// The frame round the cursor's place is all that the focus adds to the picture.
void StaffKeysTest::cursorShowsOnlyWithTheFocus() {
    KeyWindow rig;
    // The focus is still in Text1 here, so this picture has no frame.
    const QImage without = rig.staff().grab().toImage();
    rig.Key(Qt::Key_E, Qt::ControlModifier);
    rig.Key(Qt::Key_Right);
    rig.Key(Qt::Key_Up);
    const QImage with = rig.staff().grab().toImage();
    QCOMPARE(with.size(), without.size());
    // Starts as a null rectangle, and uniting it with one pixel at a time gives the bounding box
    // of all differences. A stray change elsewhere on the staff would widen the box and fail the
    // test.
    QRect changed;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) != without.pixel(x, y)) {
                changed |= QRect(x, y, 1, 1);
            }
        }
    }
    const QRect place = StaffView::CellRect(1 * ScoreGrid::kRows + 11);
    QCOMPARE(changed, place.adjusted(-2, -2, 2, 2));
    rig.Key(Qt::Key_Escape);
    QCOMPARE(rig.staff().grab().toImage(), without);
}

// Keys the staff has no use for reach the window: undo, and Tab out of it.
void StaffKeysTest::otherKeysStayTheWindows() {
    KeyWindow rig;
    rig.Key(Qt::Key_E, Qt::ControlModifier);
    rig.Key(Qt::Key_Return);
    QCOMPARE(rig.grid().CellState[10], 1);
    rig.Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(rig.grid().CellState[10], 0);
    // A letter key enters nothing and must not take the focus away either.
    rig.Key(Qt::Key_A);
    QCOMPARE(rig.grid().CellState[10], 0);
    QVERIFY(rig.staff().hasFocus());
    rig.Key(Qt::Key_Tab);
    QVERIFY(!rig.staff().hasFocus());
}

// Makes a main with a QApplication, which the widgets need. The moc file is included below because
// the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(StaffKeysTest)
#include "tst_staff_keys.moc"
