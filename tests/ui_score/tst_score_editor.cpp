// The score window's rules without a window: note entry, the staff controls and
// convert-and-play, driven through the editor object's handlers.

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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
    // Both connections are made without a receiver object, so they last as long as the editor
    // does. The lambdas capture this and write to the shared log, so a rig must stay at the
    // address where it was built.
    explicit EditorRig(const QString& subFolder = QString()) : test::EditorControlsRig(subFolder) {
        QObject::connect(&editor, &ScoreEditor::lengthPictureShown,
                         [this](int j, QStringView picture) {
                             log << QStringLiteral("length picture %1 %2").arg(j).arg(picture);
                         });
        QObject::connect(&editor, &ScoreEditor::clefChanged,
                         [this] { log << QStringLiteral("clef ") + editor.ClefPicture(); });
    }

    // The start of a freshly loaded window.
    void Load() {
        // Loading writes its own entries to the log, so it is cleared afterwards and a test sees
        // just what its own steps add. The start test calls Form1_Load directly because it needs
        // those entries.
        editor.Form1_Load();
        log.clear();
    }
    // Returns the lines in ascending order, so results can be compared with literal lists. An
    // empty picture name is a valid query: it finds the lines that show nothing, which the
    // clearing tests count against kRows.
    QList<int> LinesShowing(const QString& picture, bool keySignature) const {
        QList<int> lines;
        for (int line = 0; line < ScoreGrid::kRows; ++line) {
            if ((keySignature ? editor.KeySignaturePicture(line)
                              : editor.PreviousNotePicture(line)) == picture) {
                lines << line;
            }
        }
        return lines;
    }
};

// Takes the first argument of each recorded emission, in the order of emission. Repeats are kept,
// so {849, 849} means that the same cell was announced twice. The spied signal must carry at least
// one argument that converts to int.
QList<int> Ints(const QSignalSpy& spy) {
    QList<int> values;
    for (const QList<QVariant>& call : spy) {
        values << call.at(0).toInt();
    }
    return values;
}

}  // namespace

// Qt Test runs the private slots in the order declared here and pairs a test with its table by
// name plus _data, so the two must be renamed together. Each test builds its own rig, and a
// table-driven test builds one per row, so no editor state passes between them. As the class sits
// in a .cpp file, its moc output has to be included at the end.
class ScoreEditorTest final : public QObject {
    Q_OBJECT

  private slots:
    void startSetsTheLengthBeforeTheScrollBar();
    void releaseFillsAndEmptiesACell_data();
    void releaseFillsAndEmptiesACell();
    void backgroundReleaseStepsTheLength_data();
    void backgroundReleaseStepsTheLength();
    void scrollBarStepsTheLength_data();
    void scrollBarStepsTheLength();
    void keySignatureClicks_data();
    void keySignatureClicks();
    void pBoxRule_data();
    void pBoxRule();
    void convertWithoutStartNoteShowsTheHints();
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

void ScoreEditorTest::startSetsTheLengthBeforeTheScrollBar() {
    EditorRig rig;
    // The bar starts away from 100, so that loading really moves it and the order of the first two
    // log entries means something.
    rig.scrollValue = 0;
    // Set to the other instrument first: finding 1 afterwards shows that loading assigns the value
    // and does not just keep a default.
    rig.editor.Grid().MonitorInstrument = 2;
    rig.editor.Form1_Load();
    const ScoreGrid& grid = rig.editor.Grid();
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
    // Length indexes run in pairs, with the plain length on the even index and its dotted form on
    // the odd one: 0 is "1", 4 is "4", 7 is "8." and 13 is "64.". The tables below rely on this
    // numbering.
    QCOMPARE(grid.LengthIndex, 4);
    QCOMPARE(grid.LastScrollValue, 100);
    QCOMPARE(rig.editor.SelectedMark(), ScoreEditor::Mark::None);
}

void ScoreEditorTest::releaseFillsAndEmptiesACell_data() {
    QTest::addColumn<int>("mark");  // 0 a length option, 1 sharp, 2 flat, 3 natural
    // Buttons are bit values: 1 left, 2 right, 4 middle.
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("lengthIndex");
    // Cell states: 0 empty, 1 note, 2 rest, 3 sharp, 4 flat, 5 natural. Just notes and rests carry
    // a length.
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QStringList>("indicators");
    QTest::addColumn<int>("restInput");

    const QStringList note{QStringLiteral("♪")};
    const QStringList rest{QStringLiteral("休")};
    QTest::newRow("left: a quarter note") << 0 << 1 << 4 << 1 << "4"
                                          << "\\onpu\\4.bmp" << note << 0;
    // Index 7 is the dotted eighth: the length text gets a dot, while the picture name gets a 5
    // after the number, so "8." is drawn from 85.bmp. The right button is what turns the entry
    // into a rest and sets the rest flag to 1.
    QTest::newRow("right: a dotted eighth rest") << 0 << 2 << 7 << 2 << "8."
                                                 << "\\kyufu\\85.bmp" << rest << 1;
    QTest::newRow("middle: a note, as the left") << 0 << 4 << 0 << 1 << "1"
                                                 << "\\onpu\\1.bmp" << note << 0;
    QTest::newRow("dotted sixty-fourth rest") << 0 << 2 << 13 << 2 << "64."
                                              << "\\kyufu\\645.bmp" << rest << 1;
    // The right button would give a rest in length mode. With a mark selected the button makes no
    // difference, which is why the three mark rows use three different buttons.
    QTest::newRow("sharp mark, no length, no indicator")
        << 1 << 2 << 4 << 3 << "" << kSharp << QStringList() << 7;
    QTest::newRow("flat mark") << 2 << 1 << 4 << 4 << "" << kFlat << QStringList() << 7;
    QTest::newRow("natural mark") << 3 << 4 << 4 << 5 << "" << kNatural << QStringList() << 7;
}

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
    // The length is chosen before the mark because the mark has to be the last selection when the
    // cell is released. In the mark rows this also shows that a selected length does not leak into
    // the cell.
    rig.SelectOption(lengthIndex);
    if (mark != 0) {
        rig.SelectMark(mark);
    }
    // A mark leaves the rest flag as it was: 7 stands for "untouched".
    rig.editor.Grid().RestInput = 7;
    QSignalSpy cells(&rig.editor, &ScoreEditor::cellChanged);
    QSignalSpy indicator(&rig.editor, &ScoreEditor::noteIndicatorChanged);
    // The index is 849, far enough from 0 that a mix-up of cell and line numbers would show.
    const int cell = 21 * 40 + 9;
    rig.editor.Image1_MouseUp(cell, button);
    // A reference to the live grid, not a copy, so the checks after the second release read the
    // new state through it.
    const ScoreGrid& grid = rig.editor.Grid();
    QCOMPARE(grid.CellState[cell], state);
    QCOMPARE(grid.CellLength[cell], length);
    QCOMPARE(rig.editor.CellPicture(cell), picture);
    QCOMPARE(Ints(cells), QList<int>{cell});
    QStringList shown;
    for (const QList<QVariant>& call : indicator) {
        shown << call.at(0).toString();
    }
    QCOMPARE(shown, indicators);
    QCOMPARE(grid.RestInput, restInput);

    // Any release on a filled cell empties it, whatever mode and button.
    rig.SelectOption(0);
    // In length mode the right button would enter a rest in an empty cell. Here the cell is
    // filled, so the release has to empty it and leave no rest behind.
    rig.editor.Image1_MouseUp(cell, 2);
    QCOMPARE(grid.CellState[cell], 0);
    QCOMPARE(grid.CellLength[cell], QString());
    QCOMPARE(rig.editor.CellPicture(cell), QString());
    QCOMPARE(Ints(cells), (QList<int>{cell, cell}));
    // Emptying a cell announces no indicator: the count stays at one for notes and rests and at
    // zero for marks.
    QCOMPARE(indicator.size(), indicators.size());
}

// The left button goes to the next longer plain length and the right button to the next shorter
// one, so dotted lengths are skipped: 4 goes to 2 or 6, while 5 goes left to 4 and 11 goes right
// to 12. The selected column lists the options announced and is empty where the length cannot
// move.
void ScoreEditorTest::backgroundReleaseStepsTheLength_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<int>>("selected");

    QTest::newRow("left from 4 to 2") << 4 << 1 << 2 << QList<int>{2};
    QTest::newRow("left from dotted 5 to 4") << 5 << 1 << 4 << QList<int>{4};
    QTest::newRow("left at the whole note") << 0 << 1 << 0 << QList<int>{};
    QTest::newRow("left from dotted whole to whole") << 1 << 1 << 0 << QList<int>{0};
    QTest::newRow("right from 4 to 6") << 4 << 2 << 6 << QList<int>{6};
    QTest::newRow("right from dotted 11 to 12") << 11 << 2 << 12 << QList<int>{12};
    QTest::newRow("right at 64 stays") << 12 << 2 << 12 << QList<int>{};
    // Index 13 is already past the last plain length, so the right button must not pull it back to
    // 12.
    QTest::newRow("right at dotted 64 stays") << 13 << 2 << 13 << QList<int>{};
    QTest::newRow("middle does nothing") << 6 << 4 << 6 << QList<int>{};
}

void ScoreEditorTest::backgroundReleaseStepsTheLength() {
    QFETCH(int, from);
    QFETCH(int, button);
    QFETCH(int, to);
    QFETCH(QList<int>, selected);

    EditorRig rig;
    rig.Load();
    rig.SelectOption(from);
    // The spy is created after the starting length is chosen, so it records the selections caused
    // by the release alone.
    QSignalSpy selections(&rig.editor, &ScoreEditor::lengthOptionSelected);
    rig.editor.Form1_MouseUp(button);
    QCOMPARE(rig.editor.Grid().LengthIndex, to);
    QCOMPARE(Ints(selections), selected);
}

// Each row starts with 100 as the remembered bar value, as loading leaves it. The direction of the
// change counts and its size does not, and unlike the background release the bar also stops at
// dotted lengths: 101 then 102 takes index 4 to 5 and then 6.
void ScoreEditorTest::scrollBarStepsTheLength_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<int>("to");

    QTest::newRow("two steps right") << 4 << QList<int>{101, 102} << 6;
    QTest::newRow("one step left") << 4 << QList<int>{99} << 3;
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
        // The handler gets the value as an argument, but the rig's bar is moved first, so that
        // both agree while the handler runs.
        rig.scrollValue = value;
        rig.editor.HScroll1_Change(value);
    }
    QCOMPARE(rig.editor.Grid().LengthIndex, to);
    // The option shown as chosen has to follow the model. Checking LengthIndex alone would miss a
    // display left behind.
    QCOMPARE(rig.checkedOption, to);
    QCOMPARE(rig.editor.Grid().LastScrollValue, values.last());
}

// Lines seven apart share a pitch class, the line number modulo 7. Each click moves the class one
// step through none (0), sharp (1) and flat (2), then back to none. The sign is drawn on the
// clicked line alone.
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
    QTest::newRow("top line") << QList<int>{20} << 6 << 1 << QList<int>{20} << QList<int>{};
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
    for (int line = pitchClass; line < ScoreGrid::kRows; line += 7) {
        QCOMPARE(rig.editor.Grid().KeySignature[line], value);
    }
    QCOMPARE(rig.LinesShowing(kSharp, true), sharpLines);
    QCOMPARE(rig.LinesShowing(kFlat, true), flatLines);
    // Each line whose picture changed was announced.
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        if (!rig.editor.KeySignaturePicture(line).isEmpty()) {
            QVERIFY(Ints(changed).contains(line));
        }
    }
}

// The rule looks for a length of exactly four characters, whatever they are. The sets column lists
// the texts the editor itself puts into the box, so it is empty wherever the typed text is left
// alone.
void ScoreEditorTest::pBoxRule_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QStringList>("sets");

    QTest::newRow("three digits") << "120"
                                  << "120" << QStringList();
    QTest::newRow("a fourth digit empties the box") << "1209"
                                                    << "" << QStringList{""};
    QTest::newRow("four letters too") << "abcd"
                                      << "" << QStringList{""};
    // The text must reach the editor as one change. Entered key by key it would pass through four
    // characters and be emptied on the way.
    QTest::newRow("five pasted at once stay") << "12345"
                                              << "12345" << QStringList();
    QTest::newRow("empty") << ""
                           << "" << QStringList();
}

void ScoreEditorTest::pBoxRule() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(QStringList, sets);

    EditorRig rig;
    rig.Load();
    QSignalSpy set(&rig.editor, &ScoreEditor::pBoxTextSet);
    rig.TypePBox(typed);
    QStringList shown;
    for (const QList<QVariant>& call : set) {
        shown << call.at(0).toString();
    }
    QCOMPARE(shown, sets);
    // The box on the rig and the text kept by the editor are two copies, and both have to end up
    // the same after the editor empties the box.
    QCOMPARE(rig.pBox, kept);
    QCOMPARE(rig.editor.PBoxText(), kept);
}

void ScoreEditorTest::convertWithoutStartNoteShowsTheHints() {
    EditorRig rig;
    rig.Load();
    // A note is entered so that the refusal below can only come from the absent start note, not
    // from an empty score.
    rig.editor.Image1_MouseUp(0, 1);
    QSignalSpy mml(&rig.editor, &ScoreEditor::mmlTextChanged);
    rig.editor.Command1_Click();
    QCOMPARE(rig.messages.shown.size(), 1);
    QCOMPARE(rig.messages.shown[0].text,
             QStringLiteral("前の小節の最後の音符の位置を指定してください。"));
    QCOMPARE(rig.messages.shown[0].buttons, MsgButtons::Ok);
    QCOMPARE(rig.messages.shown[0].icon, MsgIcon::None);
    // The hint goes on every line at once, and nothing else happens: no text is announced, no
    // player is called and no play file is written.
    QCOMPARE(rig.LinesShowing(kHint, false).size(), ScoreGrid::kRows);
    QCOMPARE(mml.size(), 0);
    QVERIFY(rig.player.calls.isEmpty());
    QVERIFY(!QFile::exists(AppFile(rig.Folder(), u"\\tyoi.txt")));

    // Choosing a line replaces the hints by the one start mark.
    rig.editor.Image10_Click(16);
    QCOMPARE(rig.LinesShowing(kStartNote, false), QList<int>{16});
    QCOMPARE(rig.LinesShowing(QString(), false).size(), ScoreGrid::kRows - 1);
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
    // The leading number is used and the rest ignored, so "7x" gives P7. By the same reading an
    // empty box gives P0 and does not stop the conversion.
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
    // The clef is switched before the start line is chosen, because the clef button drops the
    // start note and the conversion would then stop at the hints.
    if (clef == 1) {
        rig.editor.Command3_Click();
    }
    if (drums) {
        rig.editor.Command4_Click();
    }
    // One note in cell 5 and one rest in cell 70, so that the conversion meets both kinds.
    rig.editor.Image1_MouseUp(5, 1);
    rig.editor.Image1_MouseUp(21 * 3 + 7, 2);
    rig.editor.Image10_Click(startLine);
    rig.TypePBox(pBox);
    QSignalSpy mml(&rig.editor, &ScoreEditor::mmlTextChanged);
    rig.editor.Command1_Click();

    QCOMPARE(rig.messages.shown.size(), 0);
    QCOMPARE(mml.size(), 1);
    const QString line = mml[0][0].toString();
    QVERIFY2(line.startsWith(u'┃') && line.endsWith(u'┃'), qPrintable(line));
    // The grid keeps the text as typed, "7x" included. The reading as a number shows in the file
    // header alone.
    QCOMPARE(rig.editor.Grid().PValue, pBox);
    const QString playFile = AppFile(rig.Folder(), u"\\tyoi.txt");
    // The file is compared byte for byte. The prefix goes into the file but not into the announced
    // text. The bar sign is expected as its two Shift_JIS bytes, 84 AB, instead of the three bytes
    // of UTF-8, and both lines end in CR LF. This comparison suits a line whose other characters
    // are ASCII.
    QCOMPARE(ReadBytes(playFile),
             header + "\r\n" + (prefix + line).toUtf8().replace("┃", "\x84\xAB") + "\r\n");
    // Exactly one call is expected, and it must name the file that was just written.
    QCOMPARE(rig.player.calls,
             QStringList{QStringLiteral("launch /opt/orfa/ORFA.EXE ") + playFile});
    // The cells are read, never changed.
    QCOMPARE(rig.editor.Grid().CellState[5], 1);
    QCOMPARE(rig.editor.Grid().CellState[21 * 3 + 7], 2);
}

void ScoreEditorTest::convertThatCannotWriteLaunchesNothing() {
    // The folder does not exist, so the play file cannot be created, while all the steps before
    // writing work as usual.
    EditorRig rig(QStringLiteral("/no/such/folder"));
    rig.Load();
    rig.editor.Image1_MouseUp(5, 1);
    rig.editor.Image10_Click(4);
    QSignalSpy mml(&rig.editor, &ScoreEditor::mmlTextChanged);
    rig.editor.Command1_Click();
    // The converted text is still announced once, so the user sees the result even though the file
    // could not be written.
    QCOMPARE(mml.size(), 1);
    QCOMPARE(rig.messages.shown.size(), 1);
    // Just the start of the message is fixed. What follows the line break is left open, since it
    // may differ between systems.
    QVERIFY2(rig.messages.shown[0].text.startsWith(
                 QStringLiteral("演奏ファイル（tyoi.txt）を書き込めませんでした。\n")),
             qPrintable(rig.messages.shown[0].text));
    QCOMPARE(rig.messages.shown[0].icon, MsgIcon::Exclamation);
    QVERIFY(rig.player.calls.isEmpty());
}

// A clef change drops whatever depends on the staff position: the key signature, the start note
// and the pictures of both. The entered cells stay, and a second press brings back the first clef.
void ScoreEditorTest::clefButtonResetsTheStaffControls() {
    EditorRig rig;
    rig.Load();
    rig.editor.Image1_MouseUp(30, 1);
    rig.editor.Image9_Click(2);
    rig.editor.Image9_Click(5);
    rig.editor.Image10_Click(9);
    QSignalSpy clef(&rig.editor, &ScoreEditor::clefChanged);
    rig.editor.Command3_Click();
    const ScoreGrid& grid = rig.editor.Grid();
    QCOMPARE(grid.Clef, 1);
    QCOMPARE(rig.editor.ClefPicture(), QStringLiteral("\\mark\\heon.gif"));
    QCOMPARE(clef.size(), 1);
    QCOMPARE(grid.StartNoteSet, 0);
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        QCOMPARE(grid.KeySignature[line], 0);
        QCOMPARE(rig.editor.KeySignaturePicture(line), QString());
        QCOMPARE(rig.editor.PreviousNotePicture(line), QString());
    }
    QCOMPARE(grid.CellState[30], 1);
    rig.editor.Command3_Click();
    QCOMPARE(grid.Clef, 0);
    QCOMPARE(rig.editor.ClefPicture(), QStringLiteral("\\mark\\toon.gif"));
}

void ScoreEditorTest::clearEmptiesTheFilledCellsOnly() {
    EditorRig rig;
    rig.Load();
    rig.editor.Image1_MouseUp(0, 1);
    rig.editor.Image1_MouseUp(700, 2);
    // The third cell gets a flat, so a note, a rest and a mark are all among the cells to clear.
    rig.SelectMark(2);
    rig.editor.Image1_MouseUp(1343, 1);
    rig.editor.Image10_Click(4);
    QSignalSpy cells(&rig.editor, &ScoreEditor::cellChanged);
    QSignalSpy mml(&rig.editor, &ScoreEditor::mmlTextChanged);
    rig.editor.Command2_Click();
    // Filled cells are announced once each, in ascending order, and empty ones are not announced
    // at all. An announcement for every cell would make this list as long as the grid.
    QCOMPARE(Ints(cells), (QList<int>{0, 700, 1343}));
    QCOMPARE(mml.size(), 1);
    QCOMPARE(mml[0][0].toString(), QString());
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        QCOMPARE(rig.editor.Grid().CellState[i], 0);
        QCOMPARE(rig.editor.Grid().CellLength[i], QString());
    }
    QCOMPARE(rig.editor.Grid().StartNoteSet, 0);
    QCOMPARE(rig.LinesShowing(QString(), false).size(), ScoreGrid::kRows);
    // Clearing also closes the player, with one call and no launch.
    QCOMPARE(rig.player.calls, QStringList{QStringLiteral("close")});
}

void ScoreEditorTest::monitorInstrumentToggles() {
    EditorRig rig;
    rig.Load();
    QSignalSpy label(&rig.editor, &ScoreEditor::instrumentChanged);
    rig.editor.Command4_Click();
    QCOMPARE(rig.editor.Grid().MonitorInstrument, 2);
    rig.editor.Command4_Click();
    QCOMPARE(rig.editor.Grid().MonitorInstrument, 1);
    // Each press announces the label of the instrument just switched to: the drum set label goes
    // with 2, the other one with 1.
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
    QCOMPARE(rig.editor.ClefPicture(), QStringLiteral("\\mark\\toon.gif"));
    QCOMPARE(rig.LinesShowing(QString(), true).size(), ScoreGrid::kRows);
    QCOMPARE(rig.LinesShowing(QString(), false).size(), ScoreGrid::kRows);
    // Reset announces the note indicator once with an empty text, which blanks whatever note or
    // rest sign was showing.
    QCOMPARE(indicator.size(), 1);
    QCOMPARE(indicator[0][0].toString(), QString());
}

// Whatever clicks made, the content taken from one editor and set on a fresh one
// gives the same model and the same pictures.
void ScoreEditorTest::contentComesBackThroughSetContent_data() {
    QTest::addColumn<quint32>("seed");
    // Fixed seeds keep a failing row repeatable, and the seed in the row name tells which sequence
    // of clicks to run again.
    for (quint32 seed : {1u, 7u, 42u, 2024u}) {
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
}

void ScoreEditorTest::contentComesBackThroughSetContent() {
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    EditorRig source;
    source.Load();
    for (int step = 0; step < 300; ++step) {
        // The pick weights the steps in percent: 55 cell releases, 10 lengths, 7 marks, 10 key
        // signature clicks, 8 start lines, 3 clef changes, 3 instrument changes and 4 P texts.
        // Clef changes are rare because each one wipes the signs and the start note gathered so
        // far. No step converts, so the hint pictures never enter the comparison.
        const int pick = random.bounded(100);
        if (pick < 55) {
            // The upper bound is exclusive, so the button is 1 or 2. Most releases hit empty
            // cells, but some hit filled ones and empty them again.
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
            // At most 999, so the text has no more than three digits and the four-character rule
            // never empties the box.
            source.TypePBox(QString::number(random.bounded(1000)));
        }
    }
    const ScoreContent content = source.editor.Content();
    // Whatever state the clicks lead to must pass the same check that the fault table below
    // exercises.
    QVERIFY(IsValidContent(content));

    EditorRig target;
    target.Load();
    target.editor.SetContent(content);
    QCOMPARE(target.editor.Content(), content);
    const ScoreGrid& a = source.editor.Grid();
    const ScoreGrid& b = target.editor.Grid();
    QCOMPARE(b.CellState, a.CellState);
    QCOMPARE(b.CellLength, a.CellLength);
    QCOMPARE(b.KeySignature, a.KeySignature);
    QCOMPARE(b.Clef, a.Clef);
    QCOMPARE(b.StartNoteSet, a.StartNoteSet);
    // The octave group counts only while a start note is set, so without one the two editors may
    // hold different values.
    if (a.StartNoteSet != 0) {
        QCOMPARE(b.StartOctaveGroup, a.StartOctaveGroup);
    }
    QCOMPARE(b.MonitorInstrument, a.MonitorInstrument);
    QCOMPARE(target.editor.PBoxText(), source.editor.PBoxText());
    for (int line = 0; line < ScoreGrid::kRows; ++line) {
        // Pictures are compared line by line because the grid alone does not tell on which line of
        // a pitch class the sign is drawn.
        QCOMPARE(target.editor.KeySignaturePicture(line), source.editor.KeySignaturePicture(line));
        QCOMPARE(target.editor.PreviousNotePicture(line), source.editor.PreviousNotePicture(line));
    }
    QCOMPARE(target.editor.ClefPicture(), source.editor.ClefPicture());
}

void ScoreEditorTest::invalidContentIsRecognised_data() {
    // A fault number picks one change to an otherwise valid content, and 0 leaves it untouched.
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

void ScoreEditorTest::invalidContentIsRecognised() {
    QFETCH(int, fault);
    ScoreContent content;
    content.cellState[5] = 1;
    content.cellLength[5] = QStringLiteral("4.");
    content.cellState[6] = 3;
    content.keySignatureSign[3] = 2;
    content.keySignatureSign[4] = 1;
    content.previousNoteLine = 20;
    switch (fault) {
        case 1:
            // One above 5, the highest state in use.
            content.cellState[7] = 6;
            break;
        case 2:
            content.cellLength[5].clear();
            break;
        case 3:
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
            // The instrument is 1 or 2, so zero is no valid "unset" value here, unlike for the
            // clef and the signs.
            content.monitorInstrument = 0;
            break;
        default:
            break;
    }
    QCOMPARE(IsValidContent(content), fault == 0);
}

}  // namespace ob

// Runs the tests under a QCoreApplication, so no display is needed. Tests added here must not
// create widgets or pixmaps, which need a GUI application object.
QTEST_GUILESS_MAIN(ob::ScoreEditorTest)
#include "tst_score_editor.moc"
