// Undo and redo of the grid's content on the editor object, without a window:
// which handlers make a step, what undo and redo put back and announce, and
// that a melody reached through undo and redo converts as if entered directly.

#include <QMap>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "common/app_folder.h"
#include "settings/module1.h"
#include "tests/support/message_boxes.h"
#include "tests/support/player.h"
#include "tests/support/test_files.h"
#include "tests/ui_score/editor_controls_rig.h"
#include "tests/ui_score/picture_names.h"
#include "ui/score/score_editor.h"

namespace ob {

using test::kHint;
using test::kStartNote;
using test::ReadBytes;
using test::ScriptedMessageBoxes;
using test::ScriptedPlayer;

namespace {

// The editor and its controls, with the labels, the MML box and a mirror of
// every picture following the editor's signals only, as the window's elements do.
class StepsRig : public test::EditorControlsRig {
  public:
    // The connections are made before Form1_Load runs, so whatever the load announces already
    // reaches the mirror. Each lambda writes to a member of the rig, and staleElements later
    // compares these members with the editor; a change made without its signal shows up there as a
    // stale element.
    StepsRig() {
        QObject::connect(&editor, &ScoreEditor::mmlTextChanged,
                         [this](const QString& text) { text1 = text; });
        QObject::connect(&editor, &ScoreEditor::noteIndicatorChanged,
                         [this](const QString& text) { label1 = text; });
        QObject::connect(&editor, &ScoreEditor::instrumentChanged,
                         [this](const QString& text) { label4 = text; });
        // The signal carries just the cell's index, so the picture is read back from the editor. A
        // cell without a picture is taken out of the map, which therefore holds entries for cells
        // with pictures only.
        QObject::connect(&editor, &ScoreEditor::cellChanged, [this](int index) {
            const QString picture = editor.cellPicture(index);
            if (picture.isEmpty()) {
                shownCells.remove(index);
            } else {
                shownCells.insert(index, picture);
            }
        });
        QObject::connect(&editor, &ScoreEditor::keySignatureChanged, [this](int line) {
            shownKeySignature[line] = editor.keySignaturePicture(line);
        });
        QObject::connect(&editor, &ScoreEditor::previousNoteChanged, [this](int line) {
            shownPreviousNote[line] = editor.previousNotePicture(line);
        });
        QObject::connect(&editor, &ScoreEditor::clefChanged,
                         [this] { shownClef = editor.clefPicture(); });
        editor.Form1_Load();
    }

    // The file a convert writes for the player, in the rig's own folder; the random test compares
    // its bytes between two rigs.
    QString playFile() const { return AppFile(folder(), u"\\tyoi.txt"); }
    QUndoStack& steps() { return editor.steps(); }

    void Clear() { editor.Command2_Click(); }
    // The user types over the MML box.
    void TypeText1(const QString& text) {
        // The mirror is set by hand first because the typed text originates in the box, not in the
        // editor; the handler then tells the editor what the box now holds.
        text1 = text;
        editor.Text1_Change(text);
    }
    // A note on middle C, its previous-note line and a convert; the MML text shown.
    QString ConvertOneNote() {
        editor.Image1_MouseUp(4, 1);
        editor.Image10_Click(4);
        editor.Command1_Click();
        return text1;
    }

    // Whether every element shows what the editor holds for it.
    QString staleElements() const {
        // Collects the names of the elements whose mirror differs from the editor. An empty result
        // means all agree, so callers test isEmpty() and print the same string when it is not.
        QStringList stale;
        for (int i = 0; i < ScoreGrid::kCells; ++i) {
            // value() gives a null string for an index missing from the map, and a null QString
            // equals an empty one, so a cell with no picture on either side counts as current.
            if (shownCells.value(i) != editor.cellPicture(i)) {
                stale << QStringLiteral("cell %1").arg(i);
            }
        }
        for (int line = 0; line < ScoreGrid::kRows; ++line) {
            if (shownKeySignature[line] != editor.keySignaturePicture(line)) {
                stale << QStringLiteral("key signature %1").arg(line);
            }
            if (shownPreviousNote[line] != editor.previousNotePicture(line)) {
                stale << QStringLiteral("previous note %1").arg(line);
            }
        }
        if (shownClef != editor.clefPicture()) {
            stale << QStringLiteral("clef");
        }
        if (label1 != editor.noteIndicator()) {
            stale << QStringLiteral("Label1");
        }
        // The expected label is worked out from the grid's instrument number, so this catches both
        // a missing signal and a signal that carried the wrong text.
        if (label4 != ScoreEditor::InstrumentLabel(editor.grid().MonitorInstrument)) {
            stale << QStringLiteral("Label4");
        }
        return stale.join(u", ");
    }

    QString text1;
    QString label1;
    // Stands in the label until the first instrumentChanged arrives.
    QString label4 = QStringLiteral("ﾓﾆﾀ楽器");
    QMap<int, QString> shownCells;
    // Both lists are filled to kRows entries up front because the signal handlers assign by line
    // with operator[], which must not be given an index past the end.
    QStringList shownKeySignature = QStringList(ScoreGrid::kRows, QString());
    QStringList shownPreviousNote = QStringList(ScoreGrid::kRows, QString());
    QString shownClef;
};

// What a step may change, as the editor holds it and the window shows it.
struct Shown {
    // Grid numbers and shown pictures are kept side by side, so an undo that restores one but not
    // the other still counts as a difference. The P box is not among the fields;
    // loadContentIsOneStep checks it separately.
    std::array<int, ScoreGrid::kCells> cellState{};
    std::array<QString, ScoreGrid::kCells> cellLength{};
    std::array<int, ScoreGrid::kRows> keySignature{};
    QStringList keySignaturePictures;
    QStringList previousNotePictures;
    int clef = 0;
    int startNoteSet = 0;
    int startOctaveGroup = 0;
    int restInput = 0;
    int monitorInstrument = 0;
    QString label1;
    QString label4;
    QString text1;
};

// Copies everything by value, so a snapshot stays as it was while the rig goes on through further
// steps. Labels and text come from the rig's mirror, the rest from the editor, which ties the
// comparison to what the signals delivered.
Shown Take(const StepsRig& rig) {
    const ScoreGrid& grid = rig.editor.grid();
    Shown shown;
    std::copy_n(grid.CellState.begin(), ScoreGrid::kCells, shown.cellState.begin());
    std::copy_n(grid.CellLength.begin(), ScoreGrid::kCells, shown.cellLength.begin());
    shown.keySignature = grid.KeySignature;
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        shown.keySignaturePictures << rig.editor.keySignaturePicture(line);
        shown.previousNotePictures << rig.editor.previousNotePicture(line);
    }
    shown.clef = grid.Clef;
    shown.startNoteSet = grid.StartNoteSet;
    shown.startOctaveGroup = grid.StartOctaveGroup;
    shown.restInput = grid.RestInput;
    shown.monitorInstrument = grid.MonitorInstrument;
    shown.label1 = rig.label1;
    shown.label4 = rig.label4;
    shown.text1 = rig.text1;
    return shown;
}

// The fields in which two states differ; empty when none. The MML text is
// compared only when asked for.
QString Differences(const Shown& a, const Shown& b, bool withText = true) {
    // The result doubles as the failure message, hence the cell number and both sides' values
    // instead of a plain yes or no.
    QStringList found;
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        // State and length are compared together: replacing a quarter note by a half note leaves
        // the state at 1 and changes just the length text.
        if (a.cellState[i] != b.cellState[i] || a.cellLength[i] != b.cellLength[i]) {
            found << QStringLiteral("cell %1: %2 \"%3\" / %4 \"%5\"")
                         .arg(i)
                         .arg(a.cellState[i])
                         .arg(a.cellLength[i])
                         .arg(b.cellState[i])
                         .arg(b.cellLength[i]);
        }
    }
    if (a.keySignature != b.keySignature) {
        found << QStringLiteral("KeySignature");
    }
    if (a.keySignaturePictures != b.keySignaturePictures) {
        found << QStringLiteral("key-signature pictures");
    }
    if (a.previousNotePictures != b.previousNotePictures) {
        found << QStringLiteral("previous-note pictures");
    }
    // A small table of names and value pairs, so a differing number is reported with its name. A
    // new integer field in Shown needs a row here, or its changes go unnoticed.
    const struct {
        const char* name;
        int a;
        int b;
    } fields[] = {{"Clef", a.clef, b.clef},
                  {"StartNoteSet", a.startNoteSet, b.startNoteSet},
                  {"StartOctaveGroup", a.startOctaveGroup, b.startOctaveGroup},
                  {"RestInput", a.restInput, b.restInput},
                  {"MonitorInstrument", a.monitorInstrument, b.monitorInstrument}};
    for (const auto& field : fields) {
        if (field.a != field.b) {
            found << QStringLiteral("%1: %2 / %3")
                         .arg(QLatin1String(field.name))
                         .arg(field.a)
                         .arg(field.b);
        }
    }
    if (a.label1 != b.label1 || a.label4 != b.label4) {
        found << QStringLiteral("labels");
    }
    if (withText && a.text1 != b.text1) {
        found << QStringLiteral("Text1 \"%1\" / \"%2\"").arg(a.text1, b.text1);
    }
    return found.join(u"; ");
}

// A content the score window can show, drawn at random.
ScoreContent RandomContent(QRandomGenerator& random) {
    ScoreContent content;
    // Draws 0 to 11 cells. The same cell may be drawn twice, in which case the later state and
    // length replace the earlier ones together and the cell stays consistent.
    for (int n = random.bounded(12); n > 0; --n) {
        const int cell = random.bounded(ScoreGrid::kCells);
        // The upper bound is exclusive, so states run from 1 to 5: 1 is a note, 2 a rest, 3 to 5
        // the marks. Notes and rests get a length text from the table, marks an empty one.
        const int state = random.bounded(1, 6);
        content.cellState[cell] = state;
        content.cellLength[cell] =
            state <= 2 ? NoteLengthTable()[random.bounded(kNoteLengthCount)].text : QString();
    }
    for (int pitchClass = 0; pitchClass < 7; ++pitchClass) {
        content.keySignatureSign[pitchClass + 7 * random.bounded(3)] = random.bounded(3);
    }
    content.clef = random.bounded(2);
    // Gives -1 to kRows - 1, where -1 stands for no marked line.
    content.previousNoteLine = random.bounded(-1, ScoreGrid::kRows);
    content.pBox = QString::number(random.bounded(300));
    content.monitorInstrument = random.bounded(1, 3);
    return content;
}

// A content entered on a fresh editor with the handlers a user's clicks run:
// the clef first, as its button resets the signs and the previous-note line.
void EnterDirectly(StepsRig& rig, const ScoreContent& content) {
    // One click is enough because a fresh editor starts with clef 0. On an editor already at clef
    // 1 the same click would not lead to the wanted content, so this function must be given a new
    // rig.
    if (content.clef == 1) {
        rig.editor.Command3_Click();
    }
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        // Each click moves the line's sign on by one, so a sign of 2 takes two clicks and a sign
        // of 0 none.
        for (int click = 0; click < content.keySignatureSign[line]; ++click) {
            rig.editor.Image9_Click(line);
        }
    }
    if (content.previousNoteLine >= 0) {
        rig.editor.Image10_Click(content.previousNoteLine);
    }
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        const int state = content.cellState[i];
        if (state == 1 || state == 2) {
            // The content stores the length as text while the options are chosen by row, so the
            // row is looked up by its text. The option has to be selected before the release on
            // the cell, which uses the selection current at that moment.
            for (int row = 0; row < kNoteLengthCount; ++row) {
                if (NoteLengthTable()[row].text == content.cellLength[i]) {
                    rig.SelectOption(row);
                }
            }
            // Button 2 enters a rest and button 1 a note, both with the length selected above.
            rig.editor.Image1_MouseUp(i, state == 2 ? 2 : 1);
        } else if (state != 0) {
            // Mark states start at 3 and mark options at 1: state 3 selects mark 1, state 4 mark 2
            // and state 5 mark 3. Marks are placed with button 1.
            rig.SelectMark(state - 2);
            rig.editor.Image1_MouseUp(i, 1);
        }
    }
    if (content.monitorInstrument == 2) {
        // A fresh editor has instrument 1, so a single click reaches 2.
        rig.editor.Command4_Click();
    }
    rig.TypePBox(content.pBox);
}

// The actions of the table below; the first ones are steps.
enum Action {
    PlaceNote,
    PlaceRest,
    PlaceMark,
    EmptyCell,
    KeySignature,
    Clef,
    Clear,
    PreviousNote,
    Instrument,
    LoadContent,
    // Not steps.
    MarkedLineAgain,
    LengthOption,
    MarkOption,
    ScrollBar,
    BackgroundRelease,
    PTyping,
    Convert,
    ConvertWithoutLine,
    ClearEmptyGrid,
};

}  // namespace

// Qt Test runs each slot ending in _data first and then calls the slot of the same name once per
// row. Every test builds its own StepsRig, so neither the undo stack nor the mirror carries over
// from one row to the next.
class ScoreStepsTest final : public QObject {
    Q_OBJECT

  private slots:
    void eachHandlerMakesItsStep_data();
    void eachHandlerMakesItsStep();
    void loadContentIsOneStep();
    void undoingClearBringsTheTextBack();
    void undoingAnOpenBringsTheTextBack();
    void textTypedSinceTheStepStays_data();
    void textTypedSinceTheStepStays();
    void hintPicturesStayUnlessTheStepChangedThem_data();
    void hintPicturesStayUnlessTheStepChangedThem();
    void randomStepsUndoAndRedo_data();
    void randomStepsUndoAndRedo();
    void resetForgetsTheSteps();
};

void ScoreStepsTest::eachHandlerMakesItsStep_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("name");  // empty: no step

    // The actions are stored as int because that is the column's type; QFETCH fails if the type it
    // asks for differs from the one the column was declared with.
    QTest::newRow("note") << int(PlaceNote) << "音符を置く";
    QTest::newRow("rest") << int(PlaceRest) << "音符を置く";
    QTest::newRow("flat mark") << int(PlaceMark) << "音符を置く";
    QTest::newRow("emptying a cell") << int(EmptyCell) << "音符を消す";
    QTest::newRow("key signature") << int(KeySignature) << "調号";
    QTest::newRow("clef") << int(Clef) << "音部記号";
    QTest::newRow("clear") << int(Clear) << "クリア";
    QTest::newRow("previous note") << int(PreviousNote) << "前の小節の音";
    QTest::newRow("monitor instrument") << int(Instrument) << "モニタ楽器";
    QTest::newRow("load content") << int(LoadContent) << "楽譜を開く";
    QTest::newRow("the marked line again") << int(MarkedLineAgain) << "";
    QTest::newRow("length option") << int(LengthOption) << "";
    QTest::newRow("mark option") << int(MarkOption) << "";
    QTest::newRow("scroll bar") << int(ScrollBar) << "";
    QTest::newRow("background release") << int(BackgroundRelease) << "";
    QTest::newRow("P box typing") << int(PTyping) << "";
    QTest::newRow("convert") << int(Convert) << "";
    QTest::newRow("convert without a line") << int(ConvertWithoutLine) << "";
    QTest::newRow("clear of an empty grid") << int(ClearEmptyGrid) << "";
}

// Each step undoes to the state before it and redoes to the state after it,
// announcing each change; the rest make no step.
void ScoreStepsTest::eachHandlerMakesItsStep() {
    QFETCH(int, action);
    QFETCH(QString, name);

    StepsRig rig;
    rig.TypePBox(QStringLiteral("90"));
    if (action == ClearEmptyGrid) {
        // The marked line gives this first clear something to remove. The clear under test then
        // finds the grid empty and has nothing left to change.
        rig.editor.Image10_Click(4);
        rig.editor.Command2_Click();
    } else {
        // A note, a rest, a sign, a marked line and converted text are all in place before the
        // action, so a step that loses any of them on undo is caught.
        rig.editor.Image1_MouseUp(30, 1);
        rig.editor.Image1_MouseUp(31, 2);
        rig.editor.Image9_Click(2);
        rig.editor.Image10_Click(4);
        rig.editor.Command1_Click();
        QVERIFY(!rig.text1.isEmpty());
    }
    if (action == ConvertWithoutLine) {
        // The clef button takes the marked line away, which leaves the convert without one. It
        // runs before the steps are counted, because it makes a step of its own.
        rig.editor.Command3_Click();
    }
    // Gives the releases below a known note length. Selecting an option is no step, so it does not
    // disturb the count taken next.
    rig.SelectOption(6);
    // The setup has made steps already, so the checks below are relative to this count and not to
    // zero.
    const int count = rig.steps().count();
    const Shown before = Take(rig);

    switch (action) {
        case PlaceNote:
            rig.editor.Image1_MouseUp(100, 1);
            break;
        case PlaceRest:
            rig.editor.Image1_MouseUp(100, 2);
            break;
        case PlaceMark:
            rig.SelectMark(2);
            rig.editor.Image1_MouseUp(100, 1);
            break;
        case EmptyCell:
            // Cell 31 holds the rest from the setup, and a release on an occupied cell empties it,
            // hence the different step name.
            rig.editor.Image1_MouseUp(31, 1);
            break;
        case KeySignature:
            rig.editor.Image9_Click(9);
            break;
        case Clef:
            rig.editor.Command3_Click();
            break;
        case Clear:
        case ClearEmptyGrid:
            rig.Clear();
            break;
        case PreviousNote:
            rig.editor.Image10_Click(12);
            break;
        case Instrument:
            rig.editor.Command4_Click();
            break;
        case LoadContent: {
            // The fixed seed draws the same content on every run.
            QRandomGenerator random(5);
            rig.editor.LoadContent(RandomContent(random));
            break;
        }
        case MarkedLineAgain:
            rig.editor.Image10_Click(4);
            break;
        case LengthOption:
            rig.SelectOption(9);
            break;
        case MarkOption:
            rig.SelectMark(1);
            break;
        case ScrollBar:
            rig.MoveScrollBar(101);
            break;
        case BackgroundRelease:
            rig.editor.Form1_MouseUp(2);
            break;
        case PTyping:
            rig.TypePBox(QStringLiteral("8"));
            break;
        case Convert:
        case ConvertWithoutLine:
            rig.editor.Command1_Click();
            break;
        default:
            QFAIL("no such action");
    }

    if (name.isEmpty()) {
        // Only the stack is checked here. Some of these actions do change what is shown, such as
        // the P text or the converted text, but none of that may be put on the stack.
        QCOMPARE(rig.steps().count(), count);
        return;
    }
    QCOMPARE(rig.steps().count(), count + 1);
    QCOMPARE(rig.steps().undoText(), name);
    const Shown after = Take(rig);
    // Makes sure the action had a visible effect; without it, an undo that does nothing would pass
    // the checks below.
    QVERIFY(!Differences(before, after).isEmpty());
    // Taken after the action, since the action itself may close the player. What follows then
    // counts undo and redo alone.
    const QStringList callsAfter = rig.player.calls;
    const qsizetype messages = rig.messages.shown.size();

    rig.steps().undo();
    QVERIFY2(Differences(Take(rig), before).isEmpty(), qPrintable(Differences(Take(rig), before)));
    // Differences shows that the state came back, and this shows that every change was announced,
    // as the mirror moves only on signals.
    QVERIFY2(rig.staleElements().isEmpty(), qPrintable(rig.staleElements()));
    QCOMPARE(rig.steps().redoText(), name);
    rig.steps().redo();
    QVERIFY2(Differences(Take(rig), after).isEmpty(), qPrintable(Differences(Take(rig), after)));
    QVERIFY2(rig.staleElements().isEmpty(), qPrintable(rig.staleElements()));
    // Neither closes nor starts a player, nor says anything.
    QCOMPARE(rig.player.calls, callsAfter);
    QCOMPARE(rig.messages.shown.size(), messages);
}

void ScoreStepsTest::loadContentIsOneStep() {
    StepsRig rig;
    rig.editor.Image1_MouseUp(7, 1);
    rig.editor.Image9_Click(3);
    rig.editor.Image10_Click(16);
    rig.TypePBox(QStringLiteral("80"));
    const ScoreContent before = rig.editor.content();
    const int count = rig.steps().count();

    ScoreContent content;
    // Cell 7 changes from a note to a dotted rest and cell 500 from empty to a mark, so the load
    // covers both replacing and filling a cell.
    content.cellState[7] = 2;
    content.cellLength[7] = QStringLiteral("8.");
    content.cellState[500] = 4;
    content.keySignatureSign[17] = 2;
    content.clef = 1;
    content.previousNoteLine = 2;
    content.pBox = QStringLiteral("150");
    content.monitorInstrument = 2;
    rig.editor.LoadContent(content);
    QCOMPARE(rig.steps().count(), count + 1);
    QCOMPARE(rig.editor.content(), content);

    // The spy is created after the load, so it counts the cells announced by the undo alone.
    QSignalSpy cells(&rig.editor, &ScoreEditor::cellChanged);
    rig.steps().undo();
    QCOMPARE(rig.editor.content(), before);
    QCOMPARE(rig.pBox, QStringLiteral("80"));
    QCOMPARE(rig.editor.grid().StartOctaveGroup, 3);
    QCOMPARE(rig.editor.grid().KeySignature[10], 1);
    // Cells 7 and 500 are the ones that differ between the two contents; the undo announces those
    // and no unchanged cell.
    QCOMPARE(cells.size(), 2);
    QVERIFY2(rig.staleElements().isEmpty(), qPrintable(rig.staleElements()));
    rig.steps().redo();
    QCOMPARE(rig.editor.content(), content);
    QCOMPARE(rig.pBox, QStringLiteral("150"));
    QCOMPARE(rig.editor.grid().StartOctaveGroup, 2);
    QVERIFY2(rig.staleElements().isEmpty(), qPrintable(rig.staleElements()));

    // Loading what is shown already changes nothing and makes no step.
    rig.editor.LoadContent(content);
    QCOMPARE(rig.steps().count(), count + 1);
}

void ScoreStepsTest::undoingClearBringsTheTextBack() {
    StepsRig rig;
    const QString mml = rig.ConvertOneNote();
    QVERIFY(mml.contains(u'd'));
    // The user edited the converted text before clearing.
    rig.TypeText1(mml + QStringLiteral(" r4"));
    rig.Clear();
    QCOMPARE(rig.text1, QString());
    QCOMPARE(rig.player.calls.size(), 2);  // the launch and the clear's close

    rig.steps().undo();
    QCOMPARE(rig.text1, mml + QStringLiteral(" r4"));
    QCOMPARE(rig.editor.grid().CellState[4], 1);
    QCOMPARE(rig.editor.grid().StartNoteSet, 1);
    QCOMPARE(rig.editor.previousNotePicture(4), kStartNote);
    rig.steps().redo();
    QCOMPARE(rig.text1, QString());
    QCOMPARE(rig.editor.grid().CellState[4], 0);
    // Still two calls: redoing the clear empties the grid and the box again but does not close the
    // player a second time.
    QCOMPARE(rig.player.calls.size(), 2);
}

void ScoreStepsTest::undoingAnOpenBringsTheTextBack() {
    StepsRig rig;
    const QString mml = rig.ConvertOneNote();
    QVERIFY(mml.contains(u'd'));
    ScoreContent content;
    content.cellState[30] = 1;
    content.cellLength[30] = QStringLiteral("2");
    rig.editor.LoadContent(content);
    // Opening a content empties the MML box, as the clear does, so the step must keep the text it
    // took away.
    QCOMPARE(rig.text1, QString());

    rig.steps().undo();
    QCOMPARE(rig.text1, mml);
    QCOMPARE(rig.editor.grid().CellState[4], 1);
    QCOMPARE(rig.editor.grid().CellState[30], 0);
    rig.steps().redo();
    QCOMPARE(rig.text1, QString());
    QCOMPARE(rig.editor.content(), content);
}

void ScoreStepsTest::textTypedSinceTheStepStays_data() {
    QTest::addColumn<bool>("open");  // the step: 楽譜を開く, else クリア
    QTest::addColumn<QString>("typed");
    QTest::newRow("clear, typed") << false << QStringLiteral("c4 d4 e4");
    // Double and trailing blanks check that the text is kept exactly, without trimming.
    QTest::newRow("clear, typed rests and blanks") << false << QStringLiteral("_4  _8 ");
    QTest::newRow("open, typed") << true << QStringLiteral("c4 d4 e4");
    // A single blank counts as typed text; treating it as an empty box would let the undo
    // overwrite it.
    QTest::newRow("open, typed a blank") << true << QStringLiteral(" ");
}

// Undo and redo put the grid back; the MML box keeps whatever was typed into it
// after the step, however often the step goes back and forth.
void ScoreStepsTest::textTypedSinceTheStepStays() {
    QFETCH(bool, open);
    QFETCH(QString, typed);
    StepsRig rig;
    QVERIFY(!rig.ConvertOneNote().isEmpty());
    ScoreContent opened;
    opened.cellState[30] = 1;
    opened.cellLength[30] = QStringLiteral("2");
    if (open) {
        rig.editor.LoadContent(opened);
    } else {
        rig.Clear();
    }
    QCOMPARE(rig.text1, QString());
    rig.TypeText1(typed);

    // The second round starts from a box that an undo and a redo have already left alone, so it
    // shows that neither of them recorded the typed text as its own.
    for (int round = 0; round < 2; ++round) {
        rig.steps().undo();
        QCOMPARE(rig.text1, typed);
        QCOMPARE(rig.editor.grid().CellState[4], 1);
        QCOMPARE(rig.editor.grid().CellState[30], 0);
        rig.steps().redo();
        QCOMPARE(rig.text1, typed);
        QCOMPARE(rig.editor.grid().CellState[4], 0);
        // Cell 30 is filled by the opened content only; after a redone clear it stays empty.
        QCOMPARE(rig.editor.grid().CellState[30], open ? 1 : 0);
    }
    QVERIFY2(rig.staleElements().isEmpty(), qPrintable(rig.staleElements()));
}

void ScoreStepsTest::hintPicturesStayUnlessTheStepChangedThem_data() {
    QTest::addColumn<bool>("previousNoteStep");
    QTest::addColumn<QString>("picture");
    QTest::newRow("previous-note click: the hints come back") << true << kHint;
    QTest::newRow("cell release: the hints stay") << false << kHint;
}

void ScoreStepsTest::hintPicturesStayUnlessTheStepChangedThem() {
    QFETCH(bool, previousNoteStep);
    QFETCH(QString, picture);
    StepsRig rig;
    rig.editor.Image1_MouseUp(4, 1);
    // No line is marked, so this convert shows one message and puts the hint picture on the lines
    // instead of converting.
    rig.editor.Command1_Click();
    QCOMPARE(rig.messages.shown.size(), 1);
    QCOMPARE(rig.editor.previousNotePicture(0), kHint);
    if (previousNoteStep) {
        rig.editor.Image10_Click(9);
        QCOMPARE(rig.editor.previousNotePicture(0), QString());
    } else {
        rig.editor.Image1_MouseUp(5, 1);
    }
    rig.steps().undo();
    // Both rows expect hints on every line, by different routes: the previous-note step removed
    // them and its undo must restore them, while the cell step never touched them and its undo
    // must leave them.
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        QCOMPARE(rig.editor.previousNotePicture(line), picture);
    }
    QCOMPARE(rig.editor.grid().StartNoteSet, 0);
    QVERIFY2(rig.staleElements().isEmpty(), qPrintable(rig.staleElements()));
    // The hints return without the message being shown again.
    QCOMPARE(rig.messages.shown.size(), 1);
}

void ScoreStepsTest::randomStepsUndoAndRedo_data() {
    QTest::addColumn<quint32>("seed");
    // Fixed seeds, used as row names too, so a failing run can be repeated by its name.
    for (quint32 seed : {3u, 11u, 99u, 4242u}) {
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
}

// Steps of every kind, undone and redone in any order between the actions that
// are no steps: each undo gives the state before its step, each redo the state
// after it, and the melody reached converts as the same melody entered directly.
void ScoreStepsTest::randomStepsUndoAndRedo() {
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    StepsRig rig;
    // The MML text is the user's to type between steps; it is compared for
    // the clears only, which take it away and bring it back.
    struct Done {
        Shown before;
        Shown after;
        bool clear = false;
    };
    QList<Done> done;  // the stack's steps, oldest first
    int index = 0;     // the stack's index: done[0, index) are in force

    for (int turn = 0; turn < 400; ++turn) {
        const int pick = random.bounded(100);
        // A pick that cannot be served falls through to the next branch. With index 0 and three
        // steps in done, a pick of 10 becomes a redo; with done empty as well, it becomes one of
        // the actions that are no steps.
        if (pick < 15 && index > 0) {
            const QString typed = rig.text1;
            rig.steps().undo();
            --index;
            Shown expected = done[index].before;
            // A text typed over since the step stays as it is.
            if (typed != done[index].after.text1) {
                expected.text1 = typed;
            }
            // index has already gone down by one, so done[index] is the step just undone. The text
            // is compared for clears only.
            const QString differences = Differences(Take(rig), expected, done[index].clear);
            QVERIFY2(differences.isEmpty(),
                     qPrintable(QStringLiteral("turn %1 undo: %2").arg(turn).arg(differences)));
        } else if (pick < 25 && index < done.size()) {
            const QString typed = rig.text1;
            rig.steps().redo();
            // The step to redo is done[index], so it must be read before index goes up.
            Shown expected = done[index].after;
            if (typed != done[index].before.text1) {
                expected.text1 = typed;
            }
            const QString differences = Differences(Take(rig), expected, done[index].clear);
            ++index;
            QVERIFY2(differences.isEmpty(),
                     qPrintable(QStringLiteral("turn %1 redo: %2").arg(turn).arg(differences)));
        } else if (pick < 45) {
            // Not steps.
            const int kind = random.bounded(5);
            if (kind == 0) {
                rig.SelectOption(random.bounded(kNoteLengthCount));
            } else if (kind == 1) {
                rig.SelectMark(random.bounded(1, 4));
            } else if (kind == 2) {
                rig.TypePBox(QString::number(random.bounded(1000)));
            } else if (kind == 3) {
                rig.MoveScrollBar(random.bounded(201));
            } else {
                rig.editor.Form1_MouseUp(random.bounded(1, 3));
            }
            // Index and count are both checked: an action that is no step may neither move the
            // position nor drop the steps waiting to be redone.
            QCOMPARE(rig.steps().index(), index);
            QCOMPARE(rig.steps().count(), done.size());
        } else {
            const int kind = random.bounded(100);
            const bool clear = kind >= 96;
            if (clear) {
                // Gives the clear a text to take away, made unique by the turn number so that an
                // undo restoring another step's text is noticed. It is typed before the snapshot,
                // which makes it part of the state before the step.
                rig.TypeText1(QStringLiteral("typed %1").arg(turn));
            }
            const Shown before = Take(rig);
            if (kind < 55) {
                rig.editor.Image1_MouseUp(random.bounded(ScoreGrid::kCells), random.bounded(1, 3));
            } else if (kind < 70) {
                rig.editor.Image9_Click(random.bounded(ScoreGrid::kRows));
            } else if (kind < 80) {
                rig.editor.Image10_Click(random.bounded(ScoreGrid::kRows));
            } else if (kind < 86) {
                rig.editor.Command3_Click();
            } else if (kind < 92) {
                rig.editor.Command4_Click();
            } else if (kind < 96) {
                rig.editor.LoadContent(RandomContent(random));
            } else {
                rig.Clear();
            }
            const Shown after = Take(rig);
            // The index moves by one exactly when the handler pushed a step, which is how the test
            // tells a real step from a click that changed nothing.
            if (rig.steps().index() == index + 1) {
                // A new step discards those that were undone, as QUndoStack does on a push. With
                // five steps and index 3, the last two are dropped and the new one becomes the
                // fourth.
                done.resize(index);
                done.append({before, after, clear});
                ++index;
            } else {
                // Only a handler that changed nothing leaves no step.
                QVERIFY(Differences(before, after).isEmpty());
            }
            QCOMPARE(rig.steps().index(), index);
            // After a click that changed nothing, this also shows that the steps waiting to be
            // redone are still there.
            QCOMPARE(rig.steps().count(), done.size());
        }
        QVERIFY2(rig.staleElements().isEmpty(),
                 qPrintable(QStringLiteral("turn %1: %2").arg(turn).arg(rig.staleElements())));
    }
    // No convert runs within the loop, so none of the steps, undos or redos has a reason to show a
    // message.
    QVERIFY(rig.messages.shown.isEmpty());

    // The same melody entered directly on a fresh editor converts to the same text
    // and play file; a line is marked on both when none is.
    ScoreContent content = rig.editor.content();
    QVERIFY(IsValidContent(content));
    if (content.previousNoteLine < 0) {
        content.previousNoteLine = 11;
        // Marks the line on the first rig; the copy of the content carries the same 11, so
        // EnterDirectly marks it on the second.
        rig.editor.Image10_Click(11);
    }
    StepsRig direct;
    EnterDirectly(direct, content);
    QCOMPARE(direct.editor.content(), content);
    // Compared apart from the content, because the grid spreads the signs over the octaves and
    // keeps the octave group in fields of its own, and the convert must find these right after any
    // chain of undos.
    QCOMPARE(direct.editor.grid().KeySignature, rig.editor.grid().KeySignature);
    QCOMPARE(direct.editor.grid().StartOctaveGroup, rig.editor.grid().StartOctaveGroup);
    rig.editor.Command1_Click();
    direct.editor.Command1_Click();
    QVERIFY(rig.messages.shown.isEmpty());
    // Shows that the convert really produced a melody: leftover text from the loop begins with
    // other characters, and two empty boxes would pass the comparison below.
    QVERIFY(rig.text1.startsWith(u'┃'));
    QCOMPARE(rig.text1, direct.text1);
    QCOMPARE(ReadBytes(rig.playFile()), ReadBytes(direct.playFile()));
}

void ScoreStepsTest::resetForgetsTheSteps() {
    StepsRig rig;
    rig.editor.Image1_MouseUp(3, 1);
    rig.editor.Command4_Click();
    // Undoing one of the two steps leaves one to undo and one to redo, so Reset has both
    // directions to forget.
    rig.steps().undo();
    QVERIFY(rig.steps().canUndo() && rig.steps().canRedo());
    rig.editor.Reset();
    QVERIFY(!rig.steps().canUndo());
    QVERIFY(!rig.steps().canRedo());
    QCOMPARE(rig.steps().count(), 0);
}

}  // namespace ob

// Runs the tests on a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ob::ScoreStepsTest)
#include "tst_score_steps.moc"
