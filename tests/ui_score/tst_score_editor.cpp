// The score window's rules without a window: note entry, the staff controls and
// convert-and-play, driven through the editor object's handlers.

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "common/app_folder.h"
#include "settings/module1.h"
#include "tests/support/message_boxes.h"
#include "tests/support/player.h"
#include "tests/support/test_files.h"
#include "tests/ui_score/editor_controls_rig.h"
#include "tests/ui_score/picture_names.h"
#include "ui/score/score_editor.h"

namespace ob {

using test::kFlat;
using test::kHint;
using test::kNatural;
using test::kSharp;
using test::kStartNote;
using test::ReadBytes;
using test::ScriptedMessageBoxes;
using test::ScriptedPlayer;

namespace {

// The editor and its controls, with the steps of drawing noted in the log too.
class EditorRig : public test::EditorControlsRig {
  public:
    // The base class runs first, so the editor and its log exist by the time the connections below
    // are made. Both lambdas capture this, so a rig has to stay where it was built for as long as
    // its editor can emit.
    explicit EditorRig(const QString& subFolder = QString()) : test::EditorControlsRig(subFolder) {
        QObject::connect(&editor, &ScoreEditor::lengthPictureShown,
                         [this](int j, QStringView picture) {
                             // The picture arrives as a view, and arg() copies its characters into
                             // the log entry, so the entry stays valid after the signal has
                             // returned.
                             log << QStringLiteral("length picture %1 %2").arg(j).arg(picture);
                         });
        // The entry is read back from clefPicture() while the signal is being handled, so it shows
        // the right clef only if the editor stores the new clef before it announces it.
        QObject::connect(&editor, &ScoreEditor::clefChanged,
                         [this] { log << QStringLiteral("clef ") + editor.clefPicture(); });
    }

    // The start of a freshly loaded window.
    void Load() {
        // Loading fills the log with its own entries. Clearing them afterwards leaves a test with
        // only what its own steps cause; the test of the load itself therefore calls Form1_Load
        // directly.
        editor.Form1_Load();
        log.clear();
    }
    // Collects, in ascending order, the lines whose picture equals the given one, from the key
    // signature column or from the previous-note column. An empty picture is a valid question too:
    // it finds the lines that show nothing, which is how the tests count cleared lines.
    QList<int> linesShowing(const QString& picture, bool keySignature) const {
        QList<int> lines;
        for (int line = 0; line < ScoreGrid::kRows; ++line) {
            if ((keySignature ? editor.keySignaturePicture(line)
                              : editor.previousNotePicture(line)) == picture) {
                lines << line;
            }
        }
        return lines;
    }
};

// Takes the first argument of each recorded emission, in the order of emission. Comparing the
// result with a list therefore checks how often the signal came, in which order and for which
// index, all at once. It suits only signals whose first argument is a number.
QList<int> Ints(const QSignalSpy& spy) {
    QList<int> values;
    for (const QList<QVariant>& call : spy) {
        values << call.at(0).toInt();
    }
    return values;
}

}  // namespace

// Qt Test runs the private slots as tests and pairs a slot with its rows by name, so X and X_data
// have to be renamed together. Each test function builds its own EditorRig, and since it runs
// again for each row, no editor state passes from one row to the next.
class ScoreEditorTest final : public QObject {
    Q_OBJECT

  private slots:
    void startSetsTheLengthBeforeTheScrollBar();
    void releaseFillsAndEmptiesACell_data();
    void releaseFillsAndEmptiesACell();
    void backgroundReleaseStepsTheLength_data();
    void backgroundReleaseStepsTheLength();
    void backgroundReleaseWithoutChangeKeepsTheMark_data();
    void backgroundReleaseWithoutChangeKeepsTheMark();
    void scrollBarStepsTheLength_data();
    void scrollBarStepsTheLength();
    void scrollBarStepEndsTheMark_data();
    void scrollBarStepEndsTheMark();
    void releaseOnAFilledCellEmptiesIt_data();
    void releaseOnAFilledCellEmptiesIt();
    void keySignatureClicks_data();
    void keySignatureClicks();
    void previousNoteSetsTheStartGroup_data();
    void previousNoteSetsTheStartGroup();
    void pBoxRule_data();
    void pBoxRule();
    void convertWithoutStartNoteShowsTheHints();
    void convertRefusesAgainAfterAReset_data();
    void convertRefusesAgainAfterAReset();
    void convertWritesThePlayFileAndLaunches_data();
    void convertWritesThePlayFileAndLaunches();
    void convertThatCannotWriteLaunchesNothing();
    void clefButtonResetsTheStaffControls();
    void clearEmptiesTheFilledCellsOnly();
    void monitorInstrumentToggles();
    void resetEmptiesEveryPicture();
    void contentComesBackThroughSetContent_data();
    void contentComesBackThroughSetContent();
    void invalidContentIsRecognised_data();
    void invalidContentIsRecognised();
};

// Checks the order of the steps inside Form1_Load through the log, which is why it bypasses the
// rig's Load(), whose last act is to clear that log.
void ScoreEditorTest::startSetsTheLengthBeforeTheScrollBar() {
    EditorRig rig;
    // The bar and the instrument start on values the load has to change: 0 becomes 100 and 2
    // becomes 1. Were the bar at 100 already, the log could not show a move. Were 0 still the
    // remembered value when the bar moves, the change would count as a step right and turn length
    // 4 into 5.
    rig.scrollValue = 0;
    rig.editor.grid().MonitorInstrument = 2;
    rig.editor.Form1_Load();
    const ScoreGrid& grid = rig.editor.grid();
    QCOMPARE(grid.MonitorInstrument, 1);
    QCOMPARE(grid.RestInput, 0);
    // The remembered value is 100 before the bar moves, so that its change
    // finds no difference and the length stays "4".
    QCOMPARE(rig.log, (QStringList{QStringLiteral("option 4"),
                                   QStringLiteral("scroll 100 (last 100, length 4)"),
                                   QStringLiteral("length picture 0 \\onpu\\1.bmp"),
                                   QStringLiteral("length picture 1 \\onpu\\2.bmp"),
                                   QStringLiteral("length picture 2 \\onpu\\4.bmp"),
                                   QStringLiteral("length picture 3 \\onpu\\8.bmp"),
                                   QStringLiteral("length picture 4 \\onpu\\16.bmp"),
                                   QStringLiteral("length picture 5 \\onpu\\32.bmp"),
                                   QStringLiteral("length picture 6 \\onpu\\64.bmp"),
                                   QStringLiteral("clef \\mark\\toon.gif")}));
    QCOMPARE(grid.LengthIndex, 4);
    QCOMPARE(grid.LastScrollValue, 100);
    // Loading leaves a length option chosen and no mark, so the first left release on an empty
    // cell enters a note.
    QCOMPARE(rig.editor.selectedMark(), ScoreEditor::Mark::None);
}

void ScoreEditorTest::releaseFillsAndEmptiesACell_data() {
    QTest::addColumn<int>("mark");  // 0 a length option, 1 sharp, 2 flat, 3 natural
    // Buttons are numbered 1 left, 2 right and 4 middle, the same values as in Qt::MouseButton.
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("lengthIndex");
    // The cell states are 0 empty, 1 note, 2 rest, 3 sharp, 4 flat and 5 natural, so a mark's
    // state is its number plus 2.
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("picture");
    // The texts the indicator signal is expected to carry, in order. An empty list means that the
    // signal must not come at all.
    QTest::addColumn<QStringList>("indicators");
    QTest::addColumn<int>("restInput");

    const QStringList note{QStringLiteral("♪")};
    const QStringList rest{QStringLiteral("休")};
    QTest::newRow("left: a quarter note") << 0 << 1 << 4 << 1 << "4"
                                          << "\\onpu\\4.bmp" << note << 0;
    // Index 7 is the length "8.". Even indexes are plain lengths and odd ones dotted, and a dotted
    // length's picture name gets a 5 in place of the dot: "8." gives 85.bmp and "64." gives
    // 645.bmp.
    QTest::newRow("right: a dotted eighth rest") << 0 << 2 << 7 << 2 << "8."
                                                 << "\\kyufu\\85.bmp" << rest << 1;
    QTest::newRow("middle: a note, as the left") << 0 << 4 << 0 << 1 << "1"
                                                 << "\\onpu\\1.bmp" << note << 0;
    QTest::newRow("dotted sixty-fourth rest") << 0 << 2 << 13 << 2 << "64."
                                              << "\\kyufu\\645.bmp" << rest << 1;
    // A mark takes no length and leaves the indicator, whatever the button.
    const struct {
        const char* name;
        int mark;
        int state;
        QString picture;
    } marks[] = {{"sharp", 1, 3, kSharp}, {"flat", 2, 4, kFlat}, {"natural", 3, 5, kNatural}};
    const struct {
        const char* name;
        int button;
    } buttons[] = {{"left", 1}, {"right", 2}, {"middle", 4}};
    for (const auto& mark : marks) {
        for (const auto& button : buttons) {
            // Three marks times three buttons give nine rows that differ only in mark, state and
            // picture. Length index 4 is chosen in each, yet the expected length is empty, and the
            // expected rest flag is the 7 that the test plants beforehand.
            QTest::addRow("%s mark, %s", mark.name, button.name)
                << mark.mark << button.button << 4 << mark.state << "" << mark.picture
                << QStringList() << 7;
        }
    }
}

// Fills one empty cell as the row says, checks the model, the picture and the signals, and then
// empties the same cell with a different length and button.
void ScoreEditorTest::releaseFillsAndEmptiesACell() {
    QFETCH(int, mark);
    QFETCH(int, button);
    QFETCH(int, lengthIndex);
    QFETCH(int, state);
    QFETCH(QString, length);
    QFETCH(QString, picture);
    QFETCH(QStringList, indicators);
    QFETCH(int, restInput);

    EditorRig rig;
    rig.Load();
    // The length comes first and the mark second, because choosing a length option afterwards
    // would end the mark.
    rig.SelectOption(lengthIndex);
    if (mark != 0) {
        rig.SelectMark(mark);
    }
    // A mark leaves the rest flag as it was: 7 stands for "untouched".
    rig.editor.grid().RestInput = 7;
    // The spies start after the set-up, so they count only what the releases on the cell emit.
    QSignalSpy cells(&rig.editor, &ScoreEditor::cellChanged);
    QSignalSpy indicator(&rig.editor, &ScoreEditor::noteIndicatorChanged);
    // This is cell 849, well inside the grid, so that an index mistake would show up as a change
    // in some other cell.
    const int cell = 21 * 40 + 9;
    rig.editor.Image1_MouseUp(cell, button);
    const ScoreGrid& grid = rig.editor.grid();
    QCOMPARE(grid.CellState[cell], state);
    QCOMPARE(grid.CellLength[cell], length);
    QCOMPARE(rig.editor.cellPicture(cell), picture);
    // Exactly one announcement, for exactly this cell: a second one for the same cell would fail
    // as well.
    QCOMPARE(Ints(cells), QList<int>{cell});
    QStringList shown;
    for (const QList<QVariant>& call : indicator) {
        shown << call.at(0).toString();
    }
    QCOMPARE(shown, indicators);
    QCOMPARE(grid.RestInput, restInput);
    // The one cell and no other.
    QCOMPARE(std::count(grid.CellState.begin(), grid.CellState.begin() + ScoreGrid::kCells, 0),
             ScoreGrid::kCells - 1);

    // Any release on a filled cell empties it, whatever mode and button.
    rig.SelectOption(0);
    // On an empty cell this right release would enter a rest of length "1". That the cell ends up
    // with state 0 shows that the filled state is tested before the mode and the button are looked
    // at.
    rig.editor.Image1_MouseUp(cell, 2);
    QCOMPARE(grid.CellState[cell], 0);
    QCOMPARE(grid.CellLength[cell], QString());
    QCOMPARE(rig.editor.cellPicture(cell), QString());
    QCOMPARE(Ints(cells), (QList<int>{cell, cell}));
    // The count has not grown since the fill, so emptying a cell emits no indicator text.
    QCOMPARE(indicator.size(), indicators.size());
}

// Whatever filled a cell, the next release there empties it, in any mode and with
// any button, and leaves the indicator and the rest flag; the one after fills it.
void ScoreEditorTest::releaseOnAFilledCellEmptiesIt_data() {
    QTest::addColumn<int>("fillMark");  // 0 a length option, 1 sharp, 2 flat, 3 natural
    QTest::addColumn<int>("fillButton");
    QTest::addColumn<int>("mark");
    QTest::addColumn<int>("button");

    // The names say what must not happen. Here a right release meets a note: the cell must become
    // empty, not turn into a rest.
    QTest::newRow("note, right release in note mode: no rest") << 0 << 1 << 0 << 2;
    QTest::newRow("rest, left release in note mode: no note") << 0 << 2 << 0 << 1;
    QTest::newRow("note, middle release") << 0 << 4 << 0 << 4;
    QTest::newRow("note, left release in sharp mode: no mark") << 0 << 1 << 1 << 1;
    QTest::newRow("rest, right release in natural mode") << 0 << 2 << 3 << 2;
    QTest::newRow("sharp, middle release in note mode") << 1 << 1 << 0 << 4;
    QTest::newRow("flat, left release in flat mode") << 2 << 2 << 2 << 1;
    QTest::newRow("natural, right release in sharp mode") << 3 << 1 << 1 << 2;
}

// Releases three times on one cell: the first fills it, the second has to empty it and the third
// has to fill it again.
void ScoreEditorTest::releaseOnAFilledCellEmptiesIt() {
    QFETCH(int, fillMark);
    QFETCH(int, fillButton);
    QFETCH(int, mark);
    QFETCH(int, button);

    EditorRig rig;
    rig.Load();
    // Mode 0 chooses the current length option once more, which leaves any mark mode without
    // changing the length; the other values choose that mark.
    const auto select = [&rig](int m) {
        if (m == 0) {
            rig.SelectOption(rig.editor.grid().LengthIndex);
        } else {
            rig.SelectMark(m);
        }
    };
    const int cell = 21 * 40 + 12;
    select(fillMark);
    rig.editor.Image1_MouseUp(cell, fillButton);
    const ScoreGrid& grid = rig.editor.grid();
    QVERIFY(grid.CellState[cell] != 0);
    // Remembered after the fill, since the fill itself may set it. A note leaves 0 here, and if
    // the right release that follows were taken as a rest, the flag would become 1 and the
    // comparison below would fail.
    const int restInput = grid.RestInput;

    select(mark);
    // Made only now, because filling the cell with a note or a rest emits the indicator text and
    // would spoil the expected count of 0.
    QSignalSpy indicator(&rig.editor, &ScoreEditor::noteIndicatorChanged);
    rig.editor.Image1_MouseUp(cell, button);
    QCOMPARE(grid.CellState[cell], 0);
    QCOMPARE(grid.CellLength[cell], QString());
    QCOMPARE(rig.editor.cellPicture(cell), QString());
    QCOMPARE(indicator.size(), 0);
    QCOMPARE(grid.RestInput, restInput);

    // The same release on the now empty cell must work as an ordinary entry, which shows that
    // emptying leaves nothing behind that blocks the cell.
    rig.editor.Image1_MouseUp(cell, button);
    QVERIFY(grid.CellState[cell] != 0);
}

void ScoreEditorTest::backgroundReleaseStepsTheLength_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<int>>("selected");

    // Left goes to the next longer plain length, right to the next shorter one;
    // a dotted length reaches its plain neighbour first. Every length, both ways.
    const int left[] = {0, 0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12};
    // Both tables are indexed by the starting length and need an entry for each of the
    // kNoteLengthCount lengths. From 5 ("4.") left gives 4 and right gives 6, while from 4 left
    // gives 2, passing over the dotted 3. At the short end 12 stays 12, as a right release does
    // not move on to the dotted 13.
    const int right[] = {2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 12, 13};
    for (int k = 0; k < kNoteLengthCount; ++k) {
        // The signal is expected only when the index changes. From 3, left expects a single
        // selection of 2; from 0, left expects none.
        QTest::addRow("%d, left", k)
            << k << 1 << left[k] << (left[k] != k ? QList<int>{left[k]} : QList<int>{});
        QTest::addRow("%d, right", k)
            << k << 2 << right[k] << (right[k] != k ? QList<int>{right[k]} : QList<int>{});
    }
    // The middle button is tried in the middle of the range and at its end, where a step in either
    // direction would show.
    QTest::newRow("middle does nothing") << 6 << 4 << 6 << QList<int>{};
    QTest::newRow("middle at dotted 64") << 13 << 4 << 13 << QList<int>{};
}

void ScoreEditorTest::backgroundReleaseStepsTheLength() {
    QFETCH(int, from);
    QFETCH(int, button);
    QFETCH(int, to);
    QFETCH(QList<int>, selected);

    EditorRig rig;
    rig.Load();
    rig.SelectOption(from);
    QSignalSpy selections(&rig.editor, &ScoreEditor::lengthOptionSelected);
    // Called after the spy is attached, so the option chosen as the starting point is not counted
    // as a selection.
    rig.editor.Form1_MouseUp(button);
    QCOMPARE(rig.editor.grid().LengthIndex, to);
    QCOMPARE(Ints(selections), selected);
}

// A background release that finds no other length leaves a chosen mark as it is.
void ScoreEditorTest::backgroundReleaseWithoutChangeKeepsTheMark_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("button");
    // The rows are the cases where no step is possible: the longest length going left, both of the
    // shortest going right, and the middle button at 5, which has neighbours on both sides but is
    // ignored.
    QTest::newRow("0, left") << 0 << 1;
    QTest::newRow("12, right") << 12 << 2;
    QTest::newRow("13, right") << 13 << 2;
    QTest::newRow("5, middle") << 5 << 4;
}

void ScoreEditorTest::backgroundReleaseWithoutChangeKeepsTheMark() {
    QFETCH(int, from);
    QFETCH(int, button);
    EditorRig rig;
    rig.Load();
    rig.SelectOption(from);
    // The mark has to be chosen last, because choosing a length option ends it.
    rig.SelectMark(3);
    QSignalSpy selections(&rig.editor, &ScoreEditor::lengthOptionSelected);
    rig.editor.Form1_MouseUp(button);
    QCOMPARE(rig.editor.grid().LengthIndex, from);
    QCOMPARE(selections.size(), 0);
    QCOMPARE(rig.editor.selectedMark(), ScoreEditor::Mark::Natural);
    // An actual entry confirms the mode: state 5 is a natural, where a lost mark would have given
    // a note with state 1.
    rig.editor.Image1_MouseUp(30, 1);
    QCOMPARE(rig.editor.grid().CellState[30], 5);
}

// The handler looks only at whether the new value is above or below the remembered one and moves
// one index that way, so unlike a background release it also stops at dotted lengths. Each row
// starts from a remembered value of 100, which the load leaves behind.
void ScoreEditorTest::scrollBarStepsTheLength_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<int>("to");

    QTest::newRow("two steps right") << 4 << QList<int>{101, 102} << 6;
    QTest::newRow("one step left") << 4 << QList<int>{99} << 3;
    // From 100 to 200 is still a single step, 4 to 5, because the distance plays no part.
    QTest::newRow("a jump is one step") << 4 << QList<int>{200} << 5;
    QTest::newRow("right and back") << 4 << QList<int>{101, 100} << 4;
    QTest::newRow("past the shortest") << 13 << QList<int>{101, 102} << 13;
    QTest::newRow("past the longest") << 0 << QList<int>{99, 0} << 0;
    // The remembered value follows the bar even where the length cannot move.
    QTest::newRow("back from the end") << 13 << QList<int>{150, 149} << 12;
}

void ScoreEditorTest::scrollBarStepsTheLength() {
    QFETCH(int, from);
    QFETCH(QList<int>, values);
    QFETCH(int, to);

    EditorRig rig;
    rig.Load();
    rig.SelectOption(from);
    for (const int value : values) {
        // The bar's own value is set before the handler is called, which is the state a real bar
        // is in when it reports a change.
        rig.scrollValue = value;
        rig.editor.HScroll1_Change(value);
    }
    QCOMPARE(rig.editor.grid().LengthIndex, to);
    // The option on screen has to follow the model, or the window would show a length other than
    // the one the next note gets.
    QCOMPARE(rig.checkedOption, to);
    QCOMPARE(rig.editor.grid().LastScrollValue, values.last());
}

// A length the bar chooses ends the sharp mode; a bar change that finds no other
// length keeps it, and only the remembered value moves.
void ScoreEditorTest::scrollBarStepEndsTheMark_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("step");  // the bar's change: -1 left, +1 right
    QTest::addColumn<int>("to");

    QTest::newRow("\"1.\" left to \"1\"") << 1 << -1 << 0;
    QTest::newRow("\"64\" right to \"64.\"") << 12 << +1 << 13;
    QTest::newRow("\"1\" right to \"1.\"") << 0 << +1 << 1;
    QTest::newRow("\"64.\" left to \"64\"") << 13 << -1 << 12;
    QTest::newRow("\"1\" left stays") << 0 << -1 << 0;
    QTest::newRow("\"64.\" right stays") << 13 << +1 << 13;
}

void ScoreEditorTest::scrollBarStepEndsTheMark() {
    QFETCH(int, from);
    QFETCH(int, step);
    QFETCH(int, to);
    EditorRig rig;
    rig.Load();
    rig.SelectOption(from);
    rig.SelectMark(1);
    // The target is taken relative to the remembered value, here 101 or 99, so it counts as
    // exactly one step in the wanted direction.
    const int value = rig.editor.grid().LastScrollValue + step;
    rig.MoveScrollBar(value);
    QCOMPARE(rig.editor.grid().LastScrollValue, value);
    QCOMPARE(rig.editor.grid().LengthIndex, to);
    // Choosing the mark left no length option checked, which the rig records as -1. Only a step
    // that finds another length checks an option again.
    QCOMPARE(rig.checkedOption, to == from ? -1 : to);
    QCOMPARE(rig.editor.selectedMark(),
             to == from ? ScoreEditor::Mark::Sharp : ScoreEditor::Mark::None);
    // An entry shows which mode is in force: 3, a sharp, where the length stayed, and 1, a note,
    // where the step ended the mark.
    rig.editor.Image1_MouseUp(40, 1);
    QCOMPARE(rig.editor.grid().CellState[40], to == from ? 3 : 1);
}

// Lines seven apart form one pitch class, line % 7, and share one value that goes 0, 1 (sharp), 2
// (flat) and back to 0 with each click on any of them. The sign itself is drawn only on the line
// clicked last, so the expected line lists hold at most one line per class.
void ScoreEditorTest::keySignatureClicks_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("pitchClass");
    QTest::addColumn<int>("value");
    QTest::addColumn<QList<int>>("sharpLines");
    QTest::addColumn<QList<int>>("flatLines");

    QTest::newRow("once: sharp") << QList<int>{3} << 3 << 1 << QList<int>{3} << QList<int>{};
    QTest::newRow("twice: flat") << QList<int>{3, 3} << 3 << 2 << QList<int>{} << QList<int>{3};
    QTest::newRow("three times: none")
        << QList<int>{3, 3, 3} << 3 << 0 << QList<int>{} << QList<int>{};
    // The other line of the class holds the sharp already, so it turns flat,
    // and the first line no longer shows its sharp.
    QTest::newRow("another line of the class")
        << QList<int>{3, 17} << 3 << 2 << QList<int>{} << QList<int>{17};
    QTest::newRow("each line of the class once: none")
        << QList<int>{3, 10, 17} << 3 << 0 << QList<int>{} << QList<int>{};
    QTest::newRow("bottom line") << QList<int>{0} << 0 << 1 << QList<int>{0} << QList<int>{};
    QTest::newRow("top line") << QList<int>{20} << 6 << 1 << QList<int>{20} << QList<int>{};
    QTest::newRow("middle line of its class")
        << QList<int>{10} << 3 << 1 << QList<int>{10} << QList<int>{};
    QTest::newRow("middle line of the top class")
        << QList<int>{13} << 6 << 1 << QList<int>{13} << QList<int>{};
    QTest::newRow("two classes") << QList<int>{0, 8, 8} << 0 << 1 << QList<int>{0} << QList<int>{8};
}

void ScoreEditorTest::keySignatureClicks() {
    QFETCH(QList<int>, clicks);
    QFETCH(int, pitchClass);
    QFETCH(int, value);
    QFETCH(QList<int>, sharpLines);
    QFETCH(QList<int>, flatLines);

    EditorRig rig;
    rig.Load();
    QSignalSpy changed(&rig.editor, &ScoreEditor::keySignatureChanged);
    for (const int line : clicks) {
        rig.editor.Image9_Click(line);
    }
    // The class takes the value on all its lines; a class no click reached stays none.
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        // A line counts as reached when any click fell in its class, not only on the line itself,
        // because one click changes the value of the whole class.
        const bool reached = std::any_of(clicks.begin(), clicks.end(),
                                         [line](int clicked) { return clicked % 7 == line % 7; });
        if (line % 7 == pitchClass) {
            QCOMPARE(rig.editor.grid().KeySignature[line], value);
        } else if (!reached) {
            QCOMPARE(rig.editor.grid().KeySignature[line], 0);
        }
    }
    // The pictures are checked apart from the values: the model holds the value on all lines of
    // the class, while the sign may appear on just one.
    QCOMPARE(rig.linesShowing(kSharp, true), sharpLines);
    QCOMPARE(rig.linesShowing(kFlat, true), flatLines);
    // Each line whose picture changed was announced.
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        if (!rig.editor.keySignaturePicture(line).isEmpty()) {
            QVERIFY(Ints(changed).contains(line));
        }
    }
}

// The line chosen in the previous-note column gives the octave group of the
// melody's start, by the clef's bands.
void ScoreEditorTest::previousNoteSetsTheStartGroup_data() {
    QTest::addColumn<int>("clef");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("group");
    const int treble[][2] = {{0, 1}, {3, 1}, {4, 2}, {10, 2}, {11, 3}, {17, 3}, {18, 4}, {20, 4}};
    const int bass[][2] = {{0, 1}, {1, 1}, {2, 2}, {8, 2}, {9, 3}, {15, 3}, {16, 4}, {20, 4}};
    for (const auto& row : treble) {
        QTest::addRow("treble, line %d", row[0]) << 0 << row[0] << row[1];
    }
    for (const auto& row : bass) {
        QTest::addRow("bass, line %d", row[0]) << 1 << row[0] << row[1];
    }
}

void ScoreEditorTest::previousNoteSetsTheStartGroup() {
    QFETCH(int, clef);
    QFETCH(int, line);
    QFETCH(int, group);
    EditorRig rig;
    rig.Load();
    if (clef == 1) {
        // The clef has to be changed before the line is chosen, because the clef button takes the
        // start note away again.
        rig.editor.Command3_Click();
    }
    rig.editor.Image10_Click(line);
    QCOMPARE(rig.editor.grid().StartNoteSet, 1);
    QCOMPARE(rig.editor.grid().StartOctaveGroup, group);
    // The list must hold this line alone, so no second line may carry the start mark.
    QCOMPARE(rig.linesShowing(kStartNote, false), QList<int>{line});
}

// The box's texts one change after another, as typing, pasting and erasing make them.
void ScoreEditorTest::pBoxRule_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("kept");
    // The texts the editor itself puts into the box, not those typed. One entry means that it set
    // the text once, and an empty list that it left the box alone.
    QTest::addColumn<QStringList>("sets");

    QTest::newRow("three digits") << QStringList{"1", "12", "120"} << "120" << QStringList();
    QTest::newRow("a fourth digit empties the box")
        << QStringList{"1", "12", "120", "1209"} << "" << QStringList{""};
    QTest::newRow("four letters too") << QStringList{"abcd"} << "" << QStringList{""};
    // Only a text of exactly four characters is emptied, after whichever change makes it so. Five
    // pasted at once never pass through four and stay, while erasing from five down to four
    // triggers the rule.
    QTest::newRow("five pasted at once stay") << QStringList{"12345"} << "12345" << QStringList();
    QTest::newRow("a sixth typed after five stays")
        << QStringList{"12345", "123456"} << "123456" << QStringList();
    QTest::newRow("erased down to four empties the box")
        << QStringList{"12345", "123456", "12345", "1234"} << "" << QStringList{""};
    // "1205" reaches four characters and is emptied, after which "8" starts from an empty box and
    // is kept.
    QTest::newRow("typed again after emptying")
        << QStringList{"1", "12", "120", "1205", "8"} << "8" << QStringList{""};
    QTest::newRow("empty") << QStringList{""} << "" << QStringList();
}

void ScoreEditorTest::pBoxRule() {
    QFETCH(QStringList, texts);
    QFETCH(QString, kept);
    QFETCH(QStringList, sets);

    EditorRig rig;
    rig.Load();
    QSignalSpy set(&rig.editor, &ScoreEditor::pBoxTextSet);
    for (const QString& text : texts) {
        rig.TypePBox(text);
    }
    QStringList shown;
    for (const QList<QVariant>& call : set) {
        shown << call.at(0).toString();
    }
    QCOMPARE(shown, sets);
    QCOMPARE(rig.pBox, kept);
    // The box on screen and the editor's own copy have to agree, since a box emptied on one side
    // only would convert with a text the user does not see.
    QCOMPARE(rig.editor.pBoxText(), kept);
}

// Convert checks for the start note before it does anything else, so a refusal must leave the
// text, the play file, the player and the cells alone.
void ScoreEditorTest::convertWithoutStartNoteShowsTheHints() {
    EditorRig rig;
    rig.Load();
    rig.editor.Image1_MouseUp(0, 1);
    rig.editor.Image10_Click(7);
    rig.editor.Command3_Click();  // the clef takes the start note away
    // The hints appear only after the message is closed.
    QList<int> hintsWhileShown;
    // The callback runs while the message is up and records the hints present at that moment. It
    // holds references to locals of this test, so it may only be called before the test returns.
    rig.messages.onShow = [&](const QString&) { hintsWhileShown = rig.linesShowing(kHint, false); };
    QSignalSpy mml(&rig.editor, &ScoreEditor::mmlTextChanged);
    rig.editor.Command1_Click();
    QVERIFY(hintsWhileShown.isEmpty());
    // This also gives the empty list above its meaning: without a message the callback would not
    // have run, and the list would be empty for that reason alone.
    QCOMPARE(rig.messages.shown.size(), 1);
    QCOMPARE(rig.messages.shown[0].text,
             QStringLiteral("前の小節の最後の音符の位置を指定してください。"));
    QCOMPARE(rig.messages.shown[0].buttons, MsgButtons::Ok);
    QCOMPARE(rig.messages.shown[0].icon, MsgIcon::None);
    QCOMPARE(rig.linesShowing(kHint, false).size(), ScoreGrid::kRows);
    QCOMPARE(mml.size(), 0);
    QVERIFY(rig.player.calls.isEmpty());
    QVERIFY(!QFile::exists(AppFile(rig.folder(), u"\\tyoi.txt")));
    QCOMPARE(rig.editor.grid().CellState[0], 1);

    // Choosing a line replaces the hints by the one start mark.
    rig.editor.Image10_Click(16);
    QCOMPARE(rig.linesShowing(kStartNote, false), QList<int>{16});
    // The other 20 of the 21 lines must be blank, so choosing one line has removed the remaining
    // hints.
    QCOMPARE(rig.linesShowing(QString(), false).size(), ScoreGrid::kRows - 1);
}

// Clear and the clef button take the start note away: the next convert refuses again.
void ScoreEditorTest::convertRefusesAgainAfterAReset_data() {
    QTest::addColumn<bool>("clef");
    QTest::newRow("after clear") << false;
    QTest::newRow("after the clef button") << true;
}

void ScoreEditorTest::convertRefusesAgainAfterAReset() {
    QFETCH(bool, clef);
    EditorRig rig;
    rig.Load();
    rig.editor.Image10_Click(5);
    // The first convert has to succeed, which proves that the refusal further down comes from the
    // reset and not from something that was missing all along. A score without any filled cell is
    // enough for it.
    rig.editor.Command1_Click();
    QVERIFY(rig.messages.shown.isEmpty());
    QCOMPARE(rig.player.calls.size(), 1);

    if (clef) {
        rig.editor.Command3_Click();
    } else {
        rig.editor.Command2_Click();
    }
    // Drops the launch of the first convert and, after clear, the close call too, so that the
    // empty list at the end speaks for the second convert alone.
    rig.player.calls.clear();
    rig.editor.Command1_Click();
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY(rig.player.calls.isEmpty());
}

void ScoreEditorTest::convertWritesThePlayFileAndLaunches_data() {
    QTest::addColumn<int>("clef");
    QTest::addColumn<int>("startLine");
    QTest::addColumn<bool>("drums");
    QTest::addColumn<QString>("pBox");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("treble, middle C group") << 0 << 4 << false << "90" << QByteArray("P90") << "";
    QTest::newRow("treble, high group") << 0 << 16 << false << "120" << QByteArray("P120") << "<";
    QTest::newRow("bass, drum set")
        << 1 << 0 << true << "1.5" << QByteArray("@Z P1.5 #Z0") << ">>>";
    // The header takes the number that the text begins with: "7x" gives P7, and with no digits at
    // all it gives P0. Neither stops the convert or shows a message.
    QTest::newRow("malformed P text reads as its number")
        << 0 << 4 << false << "7x" << QByteArray("P7") << "";
    QTest::newRow("empty P box") << 0 << 4 << false << "" << QByteArray("P0") << "";
}

void ScoreEditorTest::convertWritesThePlayFileAndLaunches() {
    QFETCH(int, clef);
    QFETCH(int, startLine);
    QFETCH(bool, drums);
    QFETCH(QString, pBox);
    QFETCH(QByteArray, header);
    QFETCH(QString, prefix);

    EditorRig rig;
    rig.Load();
    if (clef == 1) {
        // The clef comes before the start line here as well; the other way round the start note
        // would be gone and convert would refuse.
        rig.editor.Command3_Click();
    }
    if (drums) {
        rig.editor.Command4_Click();
    }
    rig.editor.Image1_MouseUp(5, 1);
    // Cell 70 gets a rest and cell 5 a note, so the conversion meets both kinds of entry.
    rig.editor.Image1_MouseUp(21 * 3 + 7, 2);
    rig.editor.Image10_Click(startLine);
    rig.TypePBox(pBox);
    QSignalSpy mml(&rig.editor, &ScoreEditor::mmlTextChanged);
    rig.editor.Command1_Click();

    QCOMPARE(rig.messages.shown.size(), 0);
    QCOMPARE(mml.size(), 1);
    const QString line = mml[0][0].toString();
    QVERIFY2(line.startsWith(u'┃') && line.endsWith(u'┃'), qPrintable(line));
    // The grid keeps the text as it was typed, "7x" in the malformed row, while only the header in
    // the file uses the number read from it.
    QCOMPARE(rig.editor.grid().PValue, pBox);
    const QString playFile = AppFile(rig.folder(), u"\\tyoi.txt");
    // The file holds the header line and then the prefix with the displayed line, each ended by CR
    // LF. The prefix is in the file but not in the displayed text, and the bar character is stored
    // as the two bytes 84 AB instead of its UTF-8 form. The rest of the line has to be plain ASCII
    // for this comparison to hold.
    QCOMPARE(ReadBytes(playFile),
             header + "\r\n" + (prefix + line).toUtf8().replace("┃", "\x84\xAB") + "\r\n");
    // One launch and nothing else, with the player's path followed by the path of the file just
    // checked.
    QCOMPARE(rig.player.calls,
             QStringList{QStringLiteral("launch /opt/orfa/ORFA.EXE ") + playFile});
    // The cells are read, never changed.
    QCOMPARE(rig.editor.grid().CellState[5], 1);
    QCOMPARE(rig.editor.grid().CellState[21 * 3 + 7], 2);
}

void ScoreEditorTest::convertThatCannotWriteLaunchesNothing() {
    // The folder does not exist, so opening the play file for writing fails while all the steps
    // before it work as usual.
    EditorRig rig(QStringLiteral("/no/such/folder"));
    rig.Load();
    rig.editor.Image1_MouseUp(5, 1);
    rig.editor.Image10_Click(4);
    QSignalSpy mml(&rig.editor, &ScoreEditor::mmlTextChanged);
    rig.editor.Command1_Click();
    // The converted line is still shown once: a failed write costs the playing, not the text.
    QCOMPARE(mml.size(), 1);
    QCOMPARE(rig.messages.shown.size(), 1);
    // Only the fixed beginning is compared, up to the line break; what follows it is left open.
    QVERIFY2(rig.messages.shown[0].text.startsWith(
                 QStringLiteral("演奏ファイル（tyoi.txt）を書き込めませんでした。\n")),
             qPrintable(rig.messages.shown[0].text));
    QCOMPARE(rig.messages.shown[0].icon, MsgIcon::Exclamation);
    // Launching after a failed write would hand the player a file that is absent or out of date.
    QVERIFY(rig.player.calls.isEmpty());
}

void ScoreEditorTest::clefButtonResetsTheStaffControls() {
    EditorRig rig;
    rig.Load();
    rig.editor.Image1_MouseUp(30, 1);
    rig.SelectOption(9);
    rig.editor.Image9_Click(2);
    rig.editor.Image9_Click(5);
    rig.editor.Image10_Click(3);
    QCOMPARE(rig.editor.grid().StartOctaveGroup, 1);
    QSignalSpy clef(&rig.editor, &ScoreEditor::clefChanged);
    QSignalSpy mml(&rig.editor, &ScoreEditor::mmlTextChanged);
    QSignalSpy cells(&rig.editor, &ScoreEditor::cellChanged);
    rig.editor.Command3_Click();
    const ScoreGrid& grid = rig.editor.grid();
    QCOMPARE(grid.Clef, 1);
    // The cells, the length, the MML text and the player stay as they were, and
    // so does the start group until a line is chosen again.
    QCOMPARE(grid.StartOctaveGroup, 1);
    QCOMPARE(grid.LengthIndex, 9);
    QCOMPARE(mml.size(), 0);
    QCOMPARE(cells.size(), 0);
    QVERIFY(rig.player.calls.isEmpty());
    QCOMPARE(rig.editor.clefPicture(), QStringLiteral("\\mark\\heon.gif"));
    QCOMPARE(clef.size(), 1);
    // With the start note gone the old group has no effect, because convert refuses until a line
    // is chosen, and choosing one sets the group anew.
    QCOMPARE(grid.StartNoteSet, 0);
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        QCOMPARE(grid.KeySignature[line], 0);
        QCOMPARE(rig.editor.keySignaturePicture(line), QString());
        QCOMPARE(rig.editor.previousNotePicture(line), QString());
    }
    QCOMPARE(grid.CellState[30], 1);
    // A second click leads back to treble, so the button switches between 0 and 1 and does not
    // count further.
    rig.editor.Command3_Click();
    QCOMPARE(grid.Clef, 0);
    QCOMPARE(rig.editor.clefPicture(), QStringLiteral("\\mark\\toon.gif"));
}

void ScoreEditorTest::clearEmptiesTheFilledCellsOnly() {
    EditorRig rig;
    rig.Load();
    rig.editor.Image1_MouseUp(0, 1);
    // Cell 0 gets a note, cell 700 a rest and cell 1343 a flat, so that clear meets several kinds
    // of filled cell, the first cell among them.
    rig.editor.Image1_MouseUp(700, 2);
    rig.SelectMark(2);
    rig.editor.Image1_MouseUp(1343, 1);
    rig.editor.Image9_Click(6);
    rig.editor.Command3_Click();  // bass
    // The clef button has wiped the sharp from the click before it, so this click starts from none
    // and gives a sharp again, the value 1 expected below, and not a flat.
    rig.editor.Image9_Click(6);
    rig.editor.Image10_Click(12);
    rig.editor.Command4_Click();
    rig.TypePBox(QStringLiteral("90"));
    QSignalSpy cells(&rig.editor, &ScoreEditor::cellChanged);
    QSignalSpy mml(&rig.editor, &ScoreEditor::mmlTextChanged);
    rig.editor.Command2_Click();
    // One signal for each filled cell, in ascending order, and none for the empty ones, which
    // spares the window needless redrawing.
    QCOMPARE(Ints(cells), (QList<int>{0, 700, 1343}));
    QCOMPARE(mml.size(), 1);
    QCOMPARE(mml[0][0].toString(), QString());
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        QCOMPARE(rig.editor.grid().CellState[i], 0);
        QCOMPARE(rig.editor.grid().CellLength[i], QString());
    }
    const ScoreGrid& grid = rig.editor.grid();
    QCOMPARE(grid.StartNoteSet, 0);
    QCOMPARE(rig.linesShowing(QString(), false).size(), ScoreGrid::kRows);
    // Clear closes the player, and since nothing was converted here that is the only call.
    QCOMPARE(rig.player.calls, QStringList{QStringLiteral("close")});
    // The key signature, the clef, the mark, the rest flag, the instrument and
    // the P box stay, and so does the start group.
    QCOMPARE(grid.KeySignature[6], 1);
    QCOMPARE(rig.linesShowing(kSharp, true), QList<int>{6});
    QCOMPARE(grid.Clef, 1);
    QCOMPARE(rig.editor.selectedMark(), ScoreEditor::Mark::Flat);
    // The rest at cell 700 set the flag, and neither the flat entered after it nor clear touches
    // it.
    QCOMPARE(grid.RestInput, 1);
    QCOMPARE(grid.MonitorInstrument, 2);
    QCOMPARE(rig.editor.pBoxText(), QStringLiteral("90"));
    QCOMPARE(grid.StartOctaveGroup, 3);
}

// The instrument alternates between 1 and 2, and the signal carries the text for the instrument
// just chosen: the first label goes with 2, the second with 1.
void ScoreEditorTest::monitorInstrumentToggles() {
    EditorRig rig;
    rig.Load();
    QSignalSpy label(&rig.editor, &ScoreEditor::instrumentChanged);
    rig.editor.Command4_Click();
    QCOMPARE(rig.editor.grid().MonitorInstrument, 2);
    rig.editor.Command4_Click();
    QCOMPARE(rig.editor.grid().MonitorInstrument, 1);
    QCOMPARE(label.size(), 2);
    QCOMPARE(label[0][0].toString(), QStringLiteral("ﾄﾞﾗﾑｾｯﾄ"));
    QCOMPARE(label[1][0].toString(), QStringLiteral("ﾓﾆﾀ楽器"));
}

void ScoreEditorTest::resetEmptiesEveryPicture() {
    EditorRig rig;
    rig.Load();
    rig.editor.Image1_MouseUp(44, 1);
    rig.editor.Image9_Click(1);
    rig.editor.Command1_Click();  // no start note: hints on every line
    rig.editor.Command3_Click();
    rig.editor.Image9_Click(6);
    QSignalSpy cells(&rig.editor, &ScoreEditor::cellChanged);
    QSignalSpy clef(&rig.editor, &ScoreEditor::clefChanged);
    QSignalSpy indicator(&rig.editor, &ScoreEditor::noteIndicatorChanged);
    rig.editor.Reset();
    QCOMPARE(Ints(cells), QList<int>{44});
    QCOMPARE(clef.size(), 1);
    // One press of the clef button had made the clef bass, so the treble picture shows that the
    // reset goes back to the start value and does not just announce the clef again.
    QCOMPARE(rig.editor.clefPicture(), QStringLiteral("\\mark\\toon.gif"));
    QCOMPARE(rig.linesShowing(QString(), true).size(), ScoreGrid::kRows);
    QCOMPARE(rig.linesShowing(QString(), false).size(), ScoreGrid::kRows);
    // The indicator is emptied once for the whole reset, not once per emptied cell.
    QCOMPARE(indicator.size(), 1);
    QCOMPARE(indicator[0][0].toString(), QString());
}

// Whatever clicks made, the content taken from one editor and set on a fresh one
// gives the same model and the same pictures.
void ScoreEditorTest::contentComesBackThroughSetContent_data() {
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 7u, 42u, 2024u}) {
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
}

void ScoreEditorTest::contentComesBackThroughSetContent() {
    QFETCH(quint32, seed);
    // A generator with a fixed seed gives the same sequence in each run, so a failing row can be
    // repeated exactly by its seed.
    QRandomGenerator random(seed);
    EditorRig source;
    source.Load();
    for (int step = 0; step < 300; ++step) {
        const int pick = random.bounded(100);
        if (pick < 55) {
            // The upper bound is excluded: bounded(1, 3) gives button 1 or 2, and bounded(1, 4)
            // below gives mark 1, 2 or 3. Cells are drawn from the whole grid, and one drawn twice
            // is emptied again, so the result mixes fills and removals.
            source.editor.Image1_MouseUp(random.bounded(ScoreGrid::kCells), random.bounded(1, 3));
        } else if (pick < 65) {
            source.SelectOption(random.bounded(kNoteLengthCount));
        } else if (pick < 72) {
            source.SelectMark(random.bounded(1, 4));
        } else if (pick < 82) {
            source.editor.Image9_Click(random.bounded(ScoreGrid::kRows));
        } else if (pick < 90) {
            source.editor.Image10_Click(random.bounded(ScoreGrid::kRows));
        } else if (pick < 93) {
            source.editor.Command3_Click();
        } else if (pick < 96) {
            source.editor.Command4_Click();
        } else {
            // The numbers run from 0 to 999 and so have at most three digits, which keeps the rule
            // for four characters out of this test. No step converts either, so the hint pictures
            // do not appear and need not be carried over.
            source.TypePBox(QString::number(random.bounded(1000)));
        }
    }
    const ScoreContent content = source.editor.content();
    // Whatever the handlers produce has to pass the validity check, otherwise a score entered by
    // hand could be turned down as content.
    QVERIFY(IsValidContent(content));

    EditorRig target;
    target.Load();
    target.editor.SetContent(content);
    // Taking the content again from the target must give an equal value, so setting and reading
    // are exact opposites. The comparisons below go further, to the grid and pictures that the
    // content is turned into.
    QCOMPARE(target.editor.content(), content);
    const ScoreGrid& a = source.editor.grid();
    const ScoreGrid& b = target.editor.grid();
    QCOMPARE(b.CellState, a.CellState);
    QCOMPARE(b.CellLength, a.CellLength);
    QCOMPARE(b.KeySignature, a.KeySignature);
    QCOMPARE(b.Clef, a.Clef);
    QCOMPARE(b.StartNoteSet, a.StartNoteSet);
    // The group is compared only while a start note is set. The clef button takes the note away
    // but leaves the old group in the source, and a fresh editor given content without a start
    // line has no way to know that leftover.
    if (a.StartNoteSet != 0) {
        QCOMPARE(b.StartOctaveGroup, a.StartOctaveGroup);
    }
    QCOMPARE(b.MonitorInstrument, a.MonitorInstrument);
    QCOMPARE(target.editor.pBoxText(), source.editor.pBoxText());
    // Equal values would not be enough here: a key signature value covers its whole class, while
    // the sign has to come back on the very line that was clicked.
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        QCOMPARE(target.editor.keySignaturePicture(line), source.editor.keySignaturePicture(line));
        QCOMPARE(target.editor.previousNotePicture(line), source.editor.previousNotePicture(line));
    }
    QCOMPARE(target.editor.clefPicture(), source.editor.clefPicture());
}

void ScoreEditorTest::invalidContentIsRecognised_data() {
    QTest::addColumn<int>("fault");
    QTest::newRow("valid") << 0;
    QTest::newRow("state 6") << 1;
    QTest::newRow("note without length") << 2;
    QTest::newRow("note with unknown length") << 3;
    QTest::newRow("mark with length") << 4;
    QTest::newRow("two signs in one pitch class") << 5;
    QTest::newRow("sign 3") << 6;
    QTest::newRow("clef 2") << 7;
    QTest::newRow("line 21") << 8;
    QTest::newRow("instrument 0") << 9;
}

// Builds content that is valid at every place the faults touch and then spoils one thing per row,
// so that a rejection can come only from that fault. Row 0 falls through to the default and keeps
// the content valid.
void ScoreEditorTest::invalidContentIsRecognised() {
    QFETCH(int, fault);
    ScoreContent content;
    content.cellState[5] = 1;
    content.cellLength[5] = QStringLiteral("4.");
    content.cellState[6] = 3;
    content.keySignatureSign[3] = 2;
    content.keySignatureSign[4] = 1;
    // The top line is the largest valid value, so fault 8 with 21 is the first one outside the
    // range.
    content.previousNoteLine = 20;
    switch (fault) {
        case 1:
            // 5, the natural, is the highest cell state, so 6 is just past the end.
            content.cellState[7] = 6;
            break;
        case 2:
            content.cellLength[5].clear();
            break;
        case 3:
            // The text looks like a number but is none of the note lengths, so a check for mere
            // digits would let it through.
            content.cellLength[5] = QStringLiteral("5");
            break;
        case 4:
            content.cellLength[6] = QStringLiteral("4");
            break;
        case 5:
            content.keySignatureSign[17] = 1;
            break;
        case 6:
            content.keySignatureSign[0] = 3;
            break;
        case 7:
            content.clef = 2;
            break;
        case 8:
            content.previousNoteLine = 21;
            break;
        case 9:
            content.monitorInstrument = 0;
            break;
        default:
            break;
    }
    QCOMPARE(IsValidContent(content), fault == 0);
}

}  // namespace ob

// This main creates a QCoreApplication and needs no display, which is enough because the tests use
// the editor object and its signals without widgets. A test that creates a widget would need
// QTEST_MAIN. The moc file is included after it because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(ob::ScoreEditorTest)
#include "tst_score_editor.moc"
