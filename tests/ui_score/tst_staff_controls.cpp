// The key-signature and previous-note columns, the clef, clear, instrument and
// copy buttons, the "P" box, and the convert button's refusal.
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "tests/ui_score/picture_names.h"
#include "tests/ui_score/score_window_rig.h"

using namespace ob;
using namespace ob::test;

namespace {

// Drives a score window with simulated clicks and key presses, then compares the numbers in the
// ScoreGrid with the pictures and texts the widgets show. Each test builds its own ScoreWindowRig,
// which also records message boxes and player calls, so window state does not carry over between
// tests. KeySignatures and LinesWith turn a whole column into a list, so one comparison also
// catches a change on a line that should have stayed as it was. The order of steps inside a test
// matters, because the clef and clear buttons drop the previous note that the convert button
// needs.
QList<int> KeySignatures(const ScoreGrid& grid) {
    return QList<int>(grid.KeySignature.begin(), grid.KeySignature.end());
}

QList<int> LinesWith(const StaffView& staff, const QString& picture, bool keySignature) {
    QList<int> lines;
    for (int line = 0; line < StaffView::kLines; ++line) {
        const QString& shown =
            keySignature ? staff.KeySignaturePicture(line) : staff.PreviousNotePicture(line);
        if (shown == picture) {
            lines << line;
        }
    }
    return lines;
}

}  // namespace

// Qt Test runs the slots in the order declared here. A slot ending in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row.
class StaffControlsTest final : public QObject {
    Q_OBJECT
  private slots:
    void keySignatureCycleAcrossAPitchClass();
    void keySignatureReachesTheWholeClass_data();
    void keySignatureReachesTheWholeClass();
    void previousNoteBands_data();
    void previousNoteBands();
    void previousNoteMarksOneLine();
    void clefButtonResets();
    void clearButtonResets();
    void instrumentButtonAlternates();
    void pBoxTypedOneByOne();
    void pBoxPastedAndEdited();
    void pBoxSetByCode();
    void copyButtonPutsTheMmlOnTheClipboard();
    void convertRefusesWithoutPreviousNote();
    void convertRefusesAgainAfterClefOrClear();
};

void StaffControlsTest::keySignatureCycleAcrossAPitchClass() {
    ScoreWindowRig rig;
    StaffView& staff = rig.Staff();
    QList<int> expected(21, 0);

    rig.ClickKeySignature(3);
    expected[3] = expected[10] = expected[17] = 1;
    QCOMPARE(KeySignatures(rig.Grid()), expected);
    QCOMPARE(LinesWith(staff, kSharp, true), QList<int>{3});

    // A partner continues from the value it received.
    rig.ClickKeySignature(10);
    expected[3] = expected[10] = expected[17] = 2;
    QCOMPARE(KeySignatures(rig.Grid()), expected);
    QCOMPARE(LinesWith(staff, kFlat, true), QList<int>{10});
    // The clicked line alone shows the class's sign.
    QCOMPARE(staff.KeySignaturePicture(3), QString());
    QCOMPARE(staff.KeySignaturePicture(17), QString());

    rig.ClickKeySignature(17);
    QCOMPARE(KeySignatures(rig.Grid()), QList<int>(21, 0));
    QCOMPARE(LinesWith(staff, QString(), true).size(), 21);

    // Three clicks on one line: sharp, flat, none.
    rig.ClickKeySignature(5);
    QCOMPARE(staff.KeySignaturePicture(5), kSharp);
    rig.ClickKeySignature(5);
    QCOMPARE(staff.KeySignaturePicture(5), kFlat);
    QCOMPARE(rig.Grid().KeySignature[19], 2);
    rig.ClickKeySignature(5);
    QCOMPARE(staff.KeySignaturePicture(5), QString());
    QCOMPARE(KeySignatures(rig.Grid()), QList<int>(21, 0));

    // A release without a press, or with another button, is no click.
    QTest::mouseRelease(&staff, Qt::LeftButton, {}, StaffView::KeySignaturePoint(8));
    QTest::mouseClick(&staff, Qt::RightButton, {}, StaffView::KeySignaturePoint(8));
    QCOMPARE(rig.Grid().KeySignature[8], 0);
    // Pressed on one line and released on another: no click either.
    QTest::mousePress(&staff, Qt::LeftButton, {}, StaffView::KeySignaturePoint(8));
    QTest::mouseRelease(&staff, Qt::LeftButton, {}, StaffView::KeySignaturePoint(9));
    QCOMPARE(KeySignatures(rig.Grid()), QList<int>(21, 0));
}

// The rows put the clicked line at the bottom of its class (0), at the top (20) and in the middle
// (10 and 13), so partners are sought upward, downward and both ways.
void StaffControlsTest::keySignatureReachesTheWholeClass_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("line 0") << 0 << QList<int>{0, 7, 14};
    QTest::newRow("line 20") << 20 << QList<int>{6, 13, 20};
    QTest::newRow("line 10") << 10 << QList<int>{3, 10, 17};
    QTest::newRow("line 13") << 13 << QList<int>{6, 13, 20};
}

// A fresh rig per row means the click starts from 0 and must give 1. All lines outside the class
// stay 0 in the expected list, and only the clicked line may show the sharp.
void StaffControlsTest::keySignatureReachesTheWholeClass() {
    QFETCH(int, line);
    QFETCH(QList<int>, lines);
    ScoreWindowRig rig;
    rig.ClickKeySignature(line);
    QList<int> expected(21, 0);
    for (const int partner : lines) {
        expected[partner] = 1;
    }
    QCOMPARE(KeySignatures(rig.Grid()), expected);
    QCOMPARE(LinesWith(rig.Staff(), kSharp, true), QList<int>{line});
}

void StaffControlsTest::previousNoteBands_data() {
    QTest::addColumn<int>("clef");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("group");
    // Pairs of line and expected group, taken at the first and last line of each band. Treble
    // bands are 0-3, 4-10, 11-17 and 18-20; in the bass clef each later band starts two lines
    // lower in number, at 2, 9 and 16.
    const int treble[][2] = {{0, 1}, {3, 1}, {4, 2}, {10, 2}, {11, 3}, {17, 3}, {18, 4}, {20, 4}};
    const int bass[][2] = {{0, 1}, {1, 1}, {2, 2}, {8, 2}, {9, 3}, {15, 3}, {16, 4}, {20, 4}};
    for (const auto& row : treble) {
        QTest::addRow("treble, line %d", row[0]) << 0 << row[0] << row[1];
    }
    for (const auto& row : bass) {
        QTest::addRow("bass, line %d", row[0]) << 1 << row[0] << row[1];
    }
}

void StaffControlsTest::previousNoteBands() {
    QFETCH(int, clef);
    QFETCH(int, line);
    QFETCH(int, group);
    ScoreWindowRig rig;
    // A new window starts in the treble clef, so a single click reaches the bass. It has to come
    // before the previous-note click, because changing the clef clears that note.
    if (clef == 1) {
        rig.ClickButton(rig.form->Command3());
        QCOMPARE(rig.Grid().Clef, 1);
    }
    rig.ClickPreviousNote(line);
    QCOMPARE(rig.Grid().StartNoteSet, 1);
    QCOMPARE(rig.Grid().StartOctaveGroup, group);
}

void StaffControlsTest::previousNoteMarksOneLine() {
    ScoreWindowRig rig;
    rig.ClickPreviousNote(4);
    QCOMPARE(LinesWith(rig.Staff(), kStartNote, false), QList<int>{4});
    rig.ClickPreviousNote(16);
    QCOMPARE(LinesWith(rig.Staff(), kStartNote, false), QList<int>{16});
    QCOMPARE(rig.Grid().StartOctaveGroup, 3);
    // A second click on the marked line keeps the mark; this column does not toggle as the key
    // signature does.
    rig.ClickPreviousNote(16);
    QCOMPARE(LinesWith(rig.Staff(), kStartNote, false), QList<int>{16});
    // The convert button's hints all give way to the one mark.
    rig.ClickButton(rig.form->Command2());
    rig.ClickButton(rig.form->Command1());
    QCOMPARE(LinesWith(rig.Staff(), kHint, false).size(), 21);
    rig.ClickPreviousNote(0);
    QCOMPARE(LinesWith(rig.Staff(), kStartNote, false), QList<int>{0});
    QCOMPARE(LinesWith(rig.Staff(), QString(), false).size(), 20);
}

void StaffControlsTest::clefButtonResets() {
    ScoreWindowRig rig;
    QCOMPARE(rig.Staff().ClefPicture(), kTreble);
    // The note goes in before another length is chosen, so the picture checked below belongs to
    // the length in force at the start, not to option 9.
    rig.ReleaseCell(50);
    rig.ClickOption(rig.form->Option1(9));
    rig.ClickKeySignature(2);
    rig.ClickPreviousNote(3);
    rig.form->Text1()->setPlainText(QStringLiteral("kept"));
    QCOMPARE(rig.Grid().StartOctaveGroup, 1);

    rig.ClickButton(rig.form->Command3());
    QCOMPARE(rig.Grid().Clef, 1);
    QCOMPARE(rig.Staff().ClefPicture(), kBass);
    QCOMPARE(rig.Grid().StartNoteSet, 0);
    // The group from the earlier click stays at 1. StartNoteSet alone tells whether a previous
    // note is given, so the group must not be read as a sign of one.
    QCOMPARE(rig.Grid().StartOctaveGroup, 1);
    QCOMPARE(KeySignatures(rig.Grid()), QList<int>(21, 0));
    QCOMPARE(LinesWith(rig.Staff(), QString(), true).size(), 21);
    QCOMPARE(LinesWith(rig.Staff(), QString(), false).size(), 21);
    QCOMPARE(rig.Grid().CellState[50], 1);
    QCOMPARE(rig.Staff().CellPicture(50), QStringLiteral("\\onpu\\4.bmp"));
    QCOMPARE(rig.form->Text1()->toPlainText(), QStringLiteral("kept"));
    QCOMPARE(rig.Grid().LengthIndex, 9);
    // Unlike the clear button, a clef change sends nothing to the player.
    QVERIFY(rig.player.calls.isEmpty());

    // The same line now lies in the bass clef's band.
    rig.ClickPreviousNote(3);
    QCOMPARE(rig.Grid().StartOctaveGroup, 2);

    // Set again so that the way back from bass to treble also has a signature to wipe.
    rig.ClickKeySignature(0);
    rig.ClickButton(rig.form->Command3());
    QCOMPARE(rig.Grid().Clef, 0);
    QCOMPARE(rig.Staff().ClefPicture(), kTreble);
    QCOMPARE(rig.Grid().StartNoteSet, 0);
    QCOMPARE(KeySignatures(rig.Grid()), QList<int>(21, 0));
}

void StaffControlsTest::clearButtonResets() {
    ScoreWindowRig rig;
    rig.ReleaseCell(0);
    // The three cells are filled in different ways: left button, right button, and in rest mode
    // after Option2.
    rig.ReleaseCell(700, Qt::RightButton);
    rig.ClickOption(rig.form->Option2());
    rig.ReleaseCell(1343);
    rig.ClickKeySignature(6);
    rig.ClickButton(rig.form->Command3());  // bass
    rig.ClickKeySignature(6);
    rig.ClickPreviousNote(12);
    rig.ClickButton(rig.form->Command4());
    rig.form->Text1()->setPlainText(QStringLiteral("┃d4   ┃"));
    // Remembered rather than written out, so the check holds whatever the box contains at start.
    const QString pBox = rig.form->Text2()->text();

    rig.ClickButton(rig.form->Command2());
    QCOMPARE(rig.form->Text1()->toPlainText(), QString());
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        QCOMPARE(rig.Grid().CellState[i], 0);
        QCOMPARE(rig.Grid().CellLength[i], QString());
        QCOMPARE(rig.Staff().CellPicture(i), QString());
    }
    QCOMPARE(LinesWith(rig.Staff(), QString(), false).size(), 21);
    // Clearing drops the cells, the text and the previous note; the checks from here on cover what
    // has to survive it, including the group left by the last click.
    QCOMPARE(rig.Grid().StartNoteSet, 0);
    QCOMPARE(rig.Grid().StartOctaveGroup, 3);
    QCOMPARE(rig.Grid().KeySignature[6], 1);
    QCOMPARE(rig.Staff().KeySignaturePicture(6), kSharp);
    QCOMPARE(rig.Grid().Clef, 1);
    QCOMPARE(rig.Staff().ClefPicture(), kBass);
    QVERIFY(rig.form->Option2()->isChecked());
    QCOMPARE(rig.Grid().RestInput, 1);
    QCOMPARE(rig.form->Label1()->text(), QStringLiteral("休"));
    QCOMPARE(rig.Grid().MonitorInstrument, 2);
    QCOMPARE(rig.form->Text2()->text(), pBox);
    // The list covers the whole test: one close request from clearing, and nothing from the steps
    // before it.
    QCOMPARE(rig.player.calls, QStringList{QStringLiteral("close")});
}

void StaffControlsTest::instrumentButtonAlternates() {
    ScoreWindowRig rig;
    QCOMPARE(rig.Grid().MonitorInstrument, 1);
    QCOMPARE(rig.form->Label4()->text(), QStringLiteral("ﾓﾆﾀ楽器"));
    rig.ClickButton(rig.form->Command4());
    QCOMPARE(rig.Grid().MonitorInstrument, 2);
    QCOMPARE(rig.form->Label4()->text(), QStringLiteral("ﾄﾞﾗﾑｾｯﾄ"));
    rig.ClickButton(rig.form->Command4());
    QCOMPARE(rig.Grid().MonitorInstrument, 1);
    QCOMPARE(rig.form->Label4()->text(), QStringLiteral("ﾓﾆﾀ楽器"));
}

// The box empties itself when its text becomes four characters long: "120" stays, the 5 would make
// "1205" and leaves nothing, and the 8 starts a new entry.
void StaffControlsTest::pBoxTypedOneByOne() {
    ScoreWindowRig rig;
    QLineEdit* box = rig.form->Text2();
    box->clear();
    QTest::keyClick(box, Qt::Key_1);
    QTest::keyClick(box, Qt::Key_2);
    QTest::keyClick(box, Qt::Key_0);
    QCOMPARE(box->text(), QStringLiteral("120"));
    QTest::keyClick(box, Qt::Key_5);
    QCOMPARE(box->text(), QString());
    QTest::keyClicks(box, QStringLiteral("8"));
    QCOMPARE(box->text(), QStringLiteral("8"));
}

void StaffControlsTest::pBoxPastedAndEdited() {
    ScoreWindowRig rig;
    QLineEdit* box = rig.form->Text2();
    box->clear();
    // Pasting goes from no characters to five in one change and so never passes through four. The
    // rule is a length of exactly four, not more than three.
    QGuiApplication::clipboard()->setText(QStringLiteral("12345"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("12345"));
    QTest::keyClick(box, Qt::Key_6);
    QCOMPARE(box->text(), QStringLiteral("123456"));
    QTest::keyClick(box, Qt::Key_Backspace);
    // The first Backspace leaves "12345"; this one would leave "1234", which has four characters
    // and is emptied.
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), QString());
}

void StaffControlsTest::pBoxSetByCode() {
    ScoreWindowRig rig;
    QLineEdit* box = rig.form->Text2();
    // The rule applies to setText too, so code that sets a four-character text finds the box empty
    // straight afterwards.
    box->setText(QStringLiteral("abcd"));
    QCOMPARE(box->text(), QString());
    box->setText(QStringLiteral("abc"));
    QCOMPARE(box->text(), QStringLiteral("abc"));

    // A four-character P number read at start never shows in the box.
    ScoreWindowRig loaded(SettingsLines(QStringLiteral("/opt/ORFA.EXE"), QStringLiteral("1234")));
    // Emptying the box at start does not write back: the grid keeps the loaded value while the box
    // shows none.
    QCOMPARE(loaded.Grid().PValue, QStringLiteral("1234"));
    QCOMPARE(loaded.form->Text2()->text(), QString());
}

void StaffControlsTest::copyButtonPutsTheMmlOnTheClipboard() {
    ScoreWindowRig rig;
    rig.form->Text1()->setPlainText(QStringLiteral("┃d4[m4s8]8   ┃"));
    // A known old text proves that the button replaced the clipboard's content.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    rig.ClickButton(rig.form->Command6());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("┃d4[m4s8]8   ┃"));

    rig.form->Text1()->clear();
    rig.ClickButton(rig.form->Command6());
    // An empty text is copied as well, so the MML from the first copy does not linger.
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
}

void StaffControlsTest::convertRefusesWithoutPreviousNote() {
    ScoreWindowRig rig;
    rig.ReleaseCell(4);
    rig.ClickPreviousNote(7);  // shown, then replaced by the hints
    // Two clef changes end in the treble clef again but without the previous note, which is the
    // state the refusal needs.
    rig.ClickButton(rig.form->Command3());
    rig.ClickButton(rig.form->Command3());
    rig.form->Text1()->setPlainText(QStringLiteral("untouched"));
    // The hints appear only after the message is closed.
    QList<int> hintsWhileShown;
    // Runs while the message box is being shown and takes a snapshot of the hints at that moment.
    // It refers to local variables of this test, so it must not be called after the test returns.
    rig.messages.onShow = [&](const QString&) {
        hintsWhileShown = LinesWith(rig.Staff(), kHint, false);
    };

    rig.ClickButton(rig.form->Command1());
    QCOMPARE(rig.messages.shown.size(), 1);
    QCOMPARE(rig.messages.shown[0].text,
             QStringLiteral("前の小節の最後の音符の位置を指定してください。"));
    QCOMPARE(rig.messages.shown[0].buttons, MsgButtons::Ok);
    QCOMPARE(rig.messages.shown[0].icon, MsgIcon::None);
    QVERIFY(hintsWhileShown.isEmpty());
    QCOMPARE(LinesWith(rig.Staff(), kHint, false).size(), 21);
    QCOMPARE(rig.form->Text1()->toPlainText(), QStringLiteral("untouched"));
    // The refusal comes before any output: no play file, no player call, and the text and the
    // entered note are left alone.
    QVERIFY(!QFileInfo::exists(rig.PlayFilePath()));
    QVERIFY(rig.player.calls.isEmpty());
    QCOMPARE(rig.Grid().CellState[4], 1);
}

void StaffControlsTest::convertRefusesAgainAfterClefOrClear() {
    ScoreWindowRig rig;
    rig.ClickPreviousNote(5);
    // With a previous note given, convert goes ahead even on a grid without notes.
    rig.ClickButton(rig.form->Command1());
    QVERIFY(rig.messages.shown.isEmpty());
    QVERIFY(QFileInfo::exists(rig.PlayFilePath()));

    rig.ClickButton(rig.form->Command2());
    rig.ClickButton(rig.form->Command1());
    QCOMPARE(rig.messages.shown.size(), 1);

    // Setting the note again makes the second refusal the work of the clef change alone. The
    // recorded messages add up, hence 2 below.
    rig.ClickPreviousNote(5);
    rig.ClickButton(rig.form->Command3());
    rig.ClickButton(rig.form->Command1());
    QCOMPARE(rig.messages.shown.size(), 2);
}

// Supplies main with the application object the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(StaffControlsTest)
#include "tst_staff_controls.moc"
