// Note entry on the grid through real mouse events: each button and each mode
// reaches the editor, and the staff shows what it placed. The rules of a release
// are tested on the editor (tst_score_editor).
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include "score/score_grid.h"
#include "tests/ui_score/picture_names.h"
#include "tests/ui_score/score_window_rig.h"

using namespace ob;
using namespace ob::test;

namespace {

// These numbers belong to the test only and are not cell states: sharp, flat and natural are modes
// 1, 2 and 3 but fill a cell with 3, 4 and 5.
constexpr int kMode_Note = 0;
constexpr int kMode_Sharp = 1;
constexpr int kMode_Flat = 2;
constexpr int kMode_Natural = 3;

// Puts the window in a mode by clicking the option a user would click, then checks that the click
// took effect.
void SelectMode(ScoreWindowRig& rig, int mode) {
    QRadioButton* option = nullptr;
    switch (mode) {
        case kMode_Sharp:
            option = rig.form->option2();
            break;
        case kMode_Flat:
            option = rig.form->option3();
            break;
        case kMode_Natural:
            option = rig.form->option4();
            break;
        default:
            // Note mode has no button of its own; any length option ends mark mode. Clicking the
            // one at LengthIndex returns to notes without changing the length.
            option = rig.form->option1(rig.grid().LengthIndex);
            break;
    }
    rig.ClickOption(option);
    QVERIFY(option->isChecked());
}

}  // namespace

// Each slot, and each data row, works on a new window with an empty grid, so cell numbers can be
// reused between them.
class NoteEntryTest final : public QObject {
    Q_OBJECT
  private slots:
    void releaseOnEmptyCell_data();
    void releaseOnEmptyCell();
    void releaseOnFilledCellEmptiesIt_data();
    void releaseOnFilledCellEmptiesIt();
    void everyLengthOption_data();
    void everyLengthOption();
    void markPlacementKeepsIndicatorAndRestFlag();
    void pressAloneDoesNothingAndClickPlacesOnce();
    void releaseBelongsToThePressedCell();
    void overlappingCellsGoToTheOneOnTop();
    void cornersOfTheGrid();
    void crossHairOverTheCells();
};

// States are 1 for a note, 2 for a rest and 3 to 5 for the marks. Only in note mode does the
// button matter, so the three mark rows each use a different one.
void NoteEntryTest::releaseOnEmptyCell_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("indicator");
    QTest::addColumn<int>("restInput");

    QTest::newRow("note mode, left: note") << kMode_Note << Qt::LeftButton << 1 << "4."
                                           << "\\onpu\\45.bmp"
                                           << "♪" << 0;
    QTest::newRow("note mode, middle: note") << kMode_Note << Qt::MiddleButton << 1 << "4."
                                             << "\\onpu\\45.bmp"
                                             << "♪" << 0;
    QTest::newRow("note mode, right: rest") << kMode_Note << Qt::RightButton << 2 << "4."
                                            << "\\kyufu\\45.bmp"
                                            << "休" << 1;
    QTest::newRow("sharp mode, right: mark")
        << kMode_Sharp << Qt::RightButton << 3 << QString() << kSharp << QString() << 0;
    QTest::newRow("flat mode, left: mark")
        << kMode_Flat << Qt::LeftButton << 4 << QString() << kFlat << QString() << 0;
    QTest::newRow("natural mode, middle: mark")
        << kMode_Natural << Qt::MiddleButton << 5 << QString() << kNatural << QString() << 0;
}

void NoteEntryTest::releaseOnEmptyCell() {
    QFETCH(int, mode);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, state);
    QFETCH(QString, length);
    QFETCH(QString, picture);
    QFETCH(QString, indicator);
    QFETCH(int, restInput);

    ScoreWindowRig rig;
    // Length 5 is chosen before the mode, which gives the "4." of the note and rest rows. A mark
    // stores no length, so its rows expect an empty one.
    rig.ClickOption(rig.form->option1(5));
    QCOMPARE(rig.grid().LengthIndex, 5);
    SelectMode(rig, mode);

    const int cell = 21 * 17 + 9;
    rig.ReleaseCell(cell, button);

    QCOMPARE(rig.grid().CellState[cell], state);
    QCOMPARE(rig.grid().CellLength[cell], length);
    QCOMPARE(rig.staff().cellPicture(cell), picture);
    // A mark touches neither the indicator nor RestInput, so in a new window its rows find them
    // still empty and 0.
    QCOMPARE(rig.form->label1()->text(), indicator);
    QCOMPARE(rig.grid().RestInput, restInput);
}

void NoteEntryTest::releaseOnFilledCellEmptiesIt_data() {
    QTest::addColumn<int>("fillMode");
    QTest::addColumn<Qt::MouseButton>("fillButton");
    QTest::addColumn<int>("mode");
    QTest::addColumn<Qt::MouseButton>("button");

    // A filled cell is emptied whatever the button, so the right release must not turn the note
    // into a rest.
    QTest::newRow("note, right release in note mode: no rest")
        << kMode_Note << Qt::LeftButton << kMode_Note << Qt::RightButton;
    QTest::newRow("sharp, middle release in note mode")
        << kMode_Sharp << Qt::LeftButton << kMode_Note << Qt::MiddleButton;
}

void NoteEntryTest::releaseOnFilledCellEmptiesIt() {
    QFETCH(int, fillMode);
    QFETCH(Qt::MouseButton, fillButton);
    QFETCH(int, mode);
    QFETCH(Qt::MouseButton, button);

    ScoreWindowRig rig;
    const int cell = 21 * 40 + 12;
    SelectMode(rig, fillMode);
    rig.ReleaseCell(cell, fillButton);
    QVERIFY(rig.grid().CellState[cell] != 0);
    // Taken after the filling release and compared after the emptying one: emptying a cell must
    // leave the indicator and RestInput as the last placement set them.
    const QString indicator = rig.form->label1()->text();
    const int restInput = rig.grid().RestInput;

    SelectMode(rig, mode);
    rig.ReleaseCell(cell, button);
    QCOMPARE(rig.grid().CellState[cell], 0);
    QCOMPARE(rig.grid().CellLength[cell], QString());
    QCOMPARE(rig.staff().cellPicture(cell), QString());
    QCOMPARE(rig.form->label1()->text(), indicator);
    QCOMPARE(rig.grid().RestInput, restInput);

    // The next release fills it again.
    rig.ReleaseCell(cell, button);
    // Only "not empty" is checked, since mode and button decide what is placed: the first row
    // gives a rest, the second a note.
    QVERIFY(rig.grid().CellState[cell] != 0);
}

// Each of the fourteen option buttons selects its own length, and its caption is
// the length it places.
void NoteEntryTest::everyLengthOption_data() {
    QTest::addColumn<int>("option");
    // One row for each entry of the length table, so a new length is covered without a change
    // here.
    for (int k = 0; k < kNoteLengthCount; ++k) {
        QTest::addRow("option %d", k) << k;
    }
}

void NoteEntryTest::everyLengthOption() {
    QFETCH(int, option);

    ScoreWindowRig rig;
    rig.ClickOption(rig.form->option1(option));
    QCOMPARE(rig.grid().LengthIndex, option);

    rig.ReleaseCell(0, Qt::LeftButton);
    rig.ReleaseCell(1343, Qt::RightButton);
    const QString caption = rig.form->option1(option)->text();
    const QString pictureName = NoteLengthTable()[option].pictureName;
    QCOMPARE(rig.grid().CellLength[0], caption);
    QCOMPARE(rig.staff().cellPicture(0), QStringLiteral("\\onpu") + pictureName);
    QCOMPARE(rig.grid().CellLength[1343], caption);
    QCOMPARE(rig.staff().cellPicture(1343), QStringLiteral("\\kyufu") + pictureName);
}

// The indicator and RestInput follow the last note or rest placed. Placing a mark, or emptying a
// cell, between two placements must not alter them.
void NoteEntryTest::markPlacementKeepsIndicatorAndRestFlag() {
    ScoreWindowRig rig;
    QCOMPARE(rig.form->label1()->text(), QString());
    rig.ReleaseCell(5, Qt::RightButton);
    QCOMPARE(rig.form->label1()->text(), QStringLiteral("休"));
    QCOMPARE(rig.grid().RestInput, 1);

    SelectMode(rig, kMode_Flat);
    rig.ReleaseCell(26, Qt::LeftButton);
    rig.ReleaseCell(5, Qt::LeftButton);  // empties the rest
    QCOMPARE(rig.grid().CellState[26], 4);
    QCOMPARE(rig.grid().CellState[5], 0);
    QCOMPARE(rig.form->label1()->text(), QStringLiteral("休"));
    QCOMPARE(rig.grid().RestInput, 1);
    // Length options and marks are one group: the mark took the selection.
    QVERIFY(!rig.form->option1(4)->isChecked());
    // The length is remembered while no length option is checked, and SelectMode relies on this to
    // find its way back to note mode.
    QCOMPARE(rig.grid().LengthIndex, 4);

    SelectMode(rig, kMode_Note);
    QVERIFY(!rig.form->option3()->isChecked());
    rig.ReleaseCell(47, Qt::LeftButton);
    QCOMPARE(rig.form->label1()->text(), QStringLiteral("♪"));
    QCOMPARE(rig.grid().RestInput, 0);
}

void NoteEntryTest::pressAloneDoesNothingAndClickPlacesOnce() {
    ScoreWindowRig rig;
    const int cell = 100;
    QTest::mousePress(&rig.staff(), Qt::LeftButton, {}, StaffView::CellPoint(cell));
    QCOMPARE(rig.grid().CellState[cell], 0);
    QTest::mouseRelease(&rig.staff(), Qt::LeftButton, {}, StaffView::CellPoint(cell));
    QCOMPARE(rig.grid().CellState[cell], 1);

    // A click is a press and a release. Were both to act, the second would empty what the first
    // had placed and the state would be 0; the 2 shows that one rest was placed.
    rig.ClickCell(cell + 1, Qt::RightButton);
    QCOMPARE(rig.grid().CellState[cell + 1], 2);
}

// The widget under the press owns the release, wherever the pointer is by then. Cell 222 is one
// column right of and one line above cell 200, yet cell 200 gets the note.
void NoteEntryTest::releaseBelongsToThePressedCell() {
    ScoreWindowRig rig;
    QTest::mousePress(&rig.staff(), Qt::LeftButton, {}, StaffView::CellPoint(200));
    QTest::mouseMove(&rig.staff(), StaffView::CellPoint(222));
    QTest::mouseRelease(&rig.staff(), Qt::LeftButton, {}, StaffView::CellPoint(222));
    QCOMPARE(rig.grid().CellState[200], 1);
    QCOMPARE(rig.grid().CellState[222], 0);

    // A press on the bare staff area keeps the release for the background.
    const QPoint bare(StaffView::DesignedGeometry().width() - 3, 2);
    QTest::mousePress(&rig.staff(), Qt::RightButton, {}, bare);
    QTest::mouseRelease(&rig.staff(), Qt::RightButton, {}, StaffView::CellPoint(300));
    QCOMPARE(rig.grid().CellState[300], 0);
    // The right release took effect as a background one, from length 4 to 6, although the pointer
    // was over cell 300.
    QCOMPARE(rig.grid().LengthIndex, 6);
}

void NoteEntryTest::overlappingCellsGoToTheOneOnTop() {
    ScoreWindowRig rig;
    // Line 7 of column 10 and line 8 above it share one pixel row.
    const int lower = 21 * 10 + 7;
    const QPoint sharedRow(StaffView::CellPoint(lower).x(), StaffView::CellRect(lower).top());
    // Makes sure the two cells really overlap at this point; without that the test would prove
    // nothing about which one is on top.
    QVERIFY(StaffView::CellRect(lower + 1).contains(sharedRow));
    QTest::mouseRelease(&rig.staff(), Qt::LeftButton, {}, sharedRow);
    QCOMPARE(rig.grid().CellState[lower + 1], 1);
    QCOMPARE(rig.grid().CellState[lower], 0);

    // Column 10 and column 11 share one pixel column.
    const QPoint sharedColumn(StaffView::CellRect(lower).right(), StaffView::CellPoint(lower).y());
    QVERIFY(StaffView::CellRect(lower + 21).contains(sharedColumn));
    QTest::mouseRelease(&rig.staff(), Qt::LeftButton, {}, sharedColumn);
    QCOMPARE(rig.grid().CellState[lower + 21], 1);
    QCOMPARE(rig.grid().CellState[lower], 0);
}

void NoteEntryTest::cornersOfTheGrid() {
    ScoreWindowRig rig;
    // Both ends of column 0, the start of column 1, the end of column 15 beside the start of
    // column 16, and the last cell. An index off by one column or line would show here.
    for (const int cell : {0, 20, 21, 335, 336, 1343}) {
        rig.ReleaseCell(cell);
        QCOMPARE(rig.grid().CellState[cell], 1);
    }
    // The top edge of line 20 and the bottom edge of line 0 belong to them alone.
    QTest::mouseRelease(&rig.staff(), Qt::LeftButton, {},
                        StaffView::CellRect(41).topLeft() + QPoint(3, 0));
    QCOMPARE(rig.grid().CellState[41], 1);
    QTest::mouseRelease(&rig.staff(), Qt::LeftButton, {},
                        StaffView::CellRect(42).bottomLeft() + QPoint(3, 0));
    QCOMPARE(rig.grid().CellState[42], 1);
}

void NoteEntryTest::crossHairOverTheCells() {
    ScoreWindowRig rig;
    StaffView& staff = rig.staff();
    // Cross and arrow alternate in this table, so each move has to change the cursor; a shape left
    // from the spot before would fail. Keep that order when adding spots.
    const struct {
        QPoint point;
        Qt::CursorShape shape;
    } spots[] = {
        {StaffView::CellPoint(500), Qt::CrossCursor},
        {QPoint(StaffView::BarLineX(3), StaffView::CellPoint(10).y()), Qt::ArrowCursor},
        {StaffView::KeySignaturePoint(0), Qt::CrossCursor},
        {QPoint(staff.width() - 2, 5), Qt::ArrowCursor},
        {StaffView::PreviousNotePoint(20), Qt::CrossCursor},
        {QPoint(10, StaffView::StaffLineY(5) + 3), Qt::ArrowCursor},  // the clef
    };
    for (const auto& spot : spots) {
        QTest::mouseMove(&staff, spot.point);
        QCOMPARE(staff.cursor().shape(), spot.shape);
    }
}

// Supplies main() with the application object the widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(NoteEntryTest)
#include "tst_note_entry.moc"
