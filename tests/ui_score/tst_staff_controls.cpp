// The wiring of the key-signature and previous-note columns, the clef, clear,
// instrument and copy buttons, the "P" box and the convert button's refusal: a
// real event reaches the editor and the window shows the result. The rules
// themselves are tested on the editor (tst_score_editor).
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

// Copies the grid's signs into a list, one entry per line from the lowest up, so that QCOMPARE can
// check all lines at once.
QList<int> KeySignatures(const ScoreGrid& grid) {
    return QList<int>(grid.KeySignature.begin(), grid.KeySignature.end());
}

// Returns the lines showing the given picture, lowest first, in the key-signature column or else
// in the previous-note column. An empty picture finds the lines that show nothing, so a size of 21
// means the whole column is blank.
QList<int> LinesWith(const StaffView& staff, const QString& picture, bool keySignature) {
    QList<int> lines;
    for (int line = 0; line < StaffView::kLines; ++line) {
        const QString& shown =
            keySignature ? staff.keySignaturePicture(line) : staff.previousNotePicture(line);
        if (shown == picture) {
            lines << line;
        }
    }
    return lines;
}

}  // namespace

// Each test builds its own rig, so grid, pictures, messages and player calls start anew. They
// compare the grid's data with what the view shows, since either could change without the other.
class StaffControlsTest final : public QObject {
    Q_OBJECT
  private slots:
    void keySignatureClickReachesTheClass();
    void keySignatureClickNeedsAPressAndARelease();
    void previousNoteMarksOneLine();
    void clefButtonResets();
    void clearButtonResets();
    void instrumentButtonShowsTheInstrument();
    void pBoxTyped();
    void pBoxSetByCode();
    void copyButtonPutsTheMmlOnTheClipboard();
    void convertRefusesWithoutPreviousNote();
};

void StaffControlsTest::keySignatureClickReachesTheClass() {
    ScoreWindowRig rig;
    StaffView& staff = rig.staff();
    // Parentheses make a list of 21 zeros; with braces, as in QList<int>{3} below, the numbers
    // would be the elements.
    QList<int> expected(21, 0);

    rig.ClickKeySignature(3);
    expected[3] = expected[10] = expected[17] = 1;
    QCOMPARE(KeySignatures(rig.grid()), expected);
    QCOMPARE(LinesWith(staff, kSharp, true), QList<int>{3});

    // The clicked line alone shows the class's sign: the view lets go of the other.
    rig.ClickKeySignature(10);
    expected[3] = expected[10] = expected[17] = 2;
    QCOMPARE(KeySignatures(rig.grid()), expected);
    QCOMPARE(LinesWith(staff, kFlat, true), QList<int>{10});
    QCOMPARE(LinesWith(staff, QString(), true).size(), 20);
}

void StaffControlsTest::keySignatureClickNeedsAPressAndARelease() {
    ScoreWindowRig rig;
    StaffView& staff = rig.staff();
    // A release without a press, or with another button, is no click.
    QTest::mouseRelease(&staff, Qt::LeftButton, {}, StaffView::KeySignaturePoint(8));
    QTest::mouseClick(&staff, Qt::RightButton, {}, StaffView::KeySignaturePoint(8));
    QCOMPARE(rig.grid().KeySignature[8], 0);
    // Pressed on one line and released on another: no click either.
    QTest::mousePress(&staff, Qt::LeftButton, {}, StaffView::KeySignaturePoint(8));
    QTest::mouseRelease(&staff, Qt::LeftButton, {}, StaffView::KeySignaturePoint(9));
    // The whole column is compared, so a sign set on the line of the press, the line of the
    // release or one of their octaves would show up.
    QCOMPARE(KeySignatures(rig.grid()), QList<int>(21, 0));
}

void StaffControlsTest::previousNoteMarksOneLine() {
    ScoreWindowRig rig;
    rig.ClickPreviousNote(4);
    QCOMPARE(LinesWith(rig.staff(), kStartNote, false), QList<int>{4});
    // A second click elsewhere moves the mark; two lines are never marked at once in this test.
    rig.ClickPreviousNote(16);
    QCOMPARE(LinesWith(rig.staff(), kStartNote, false), QList<int>{16});
    QCOMPARE(rig.grid().StartOctaveGroup, 3);
    // Clicking the marked line again keeps the mark, so the click is not a toggle.
    rig.ClickPreviousNote(16);
    QCOMPARE(LinesWith(rig.staff(), kStartNote, false), QList<int>{16});
    // The convert button's hints all give way to the one mark.
    rig.ClickButton(rig.form->command2());
    // Clearing has just removed the mark, so converting is refused and a hint appears on all 21
    // lines. The next click must remove the hints as well as set its own mark.
    rig.ClickButton(rig.form->command1());
    QCOMPARE(LinesWith(rig.staff(), kHint, false).size(), 21);
    rig.ClickPreviousNote(0);
    QCOMPARE(LinesWith(rig.staff(), kStartNote, false), QList<int>{0});
    QCOMPARE(LinesWith(rig.staff(), QString(), false).size(), 20);
}

// Changing the clef empties both side columns, whose meaning depends on it, and leaves the notes
// and the text alone.
void StaffControlsTest::clefButtonResets() {
    ScoreWindowRig rig;
    QCOMPARE(rig.staff().clefPicture(), kTreble);
    // Puts a note in grid cell 50, which has to survive the change of clef.
    rig.ReleaseCell(50);
    rig.ClickKeySignature(2);
    rig.ClickPreviousNote(3);
    rig.form->text1()->setPlainText(QStringLiteral("kept"));

    rig.ClickButton(rig.form->command3());
    QCOMPARE(rig.grid().Clef, 1);
    QCOMPARE(rig.staff().clefPicture(), kBass);
    QCOMPARE(LinesWith(rig.staff(), QString(), true).size(), 21);
    QCOMPARE(LinesWith(rig.staff(), QString(), false).size(), 21);
    QCOMPARE(rig.staff().cellPicture(50), QStringLiteral("\\onpu\\4.bmp"));
    QCOMPARE(rig.form->text1()->toPlainText(), QStringLiteral("kept"));

    // The same line now lies in the bass clef's band.
    rig.ClickPreviousNote(3);
    QCOMPARE(rig.grid().StartOctaveGroup, 2);

    // There are two clefs, so a second click returns to the first.
    rig.ClickButton(rig.form->command3());
    QCOMPARE(rig.grid().Clef, 0);
    QCOMPARE(rig.staff().clefPicture(), kTreble);
}

// Clearing empties the cells, the text and the previous-note mark, but keeps the key signature and
// the chosen option.
void StaffControlsTest::clearButtonResets() {
    ScoreWindowRig rig;
    rig.ReleaseCell(0);
    rig.ReleaseCell(700, Qt::RightButton);
    rig.ClickOption(rig.form->option2());
    // The last cell of the grid: 64 columns of 21 lines are 1344 cells, numbered from 0. With cell
    // 0 and one in the middle it shows that clearing reaches both ends.
    rig.ReleaseCell(1343);
    rig.ClickKeySignature(6);
    rig.ClickPreviousNote(12);
    rig.form->text1()->setPlainText(QStringLiteral("┃d4   ┃"));

    rig.ClickButton(rig.form->command2());
    QCOMPARE(rig.form->text1()->toPlainText(), QString());
    // State and picture are checked separately, because a cell emptied in the grid could still be
    // drawn in the view.
    for (const int cell : {0, 700, 1343}) {
        QCOMPARE(rig.grid().CellState[cell], 0);
        QCOMPARE(rig.staff().cellPicture(cell), QString());
    }
    QCOMPARE(LinesWith(rig.staff(), QString(), false).size(), 21);
    QCOMPARE(rig.staff().keySignaturePicture(6), kSharp);
    QVERIFY(rig.form->option2()->isChecked());
    QCOMPARE(rig.form->label1()->text(), QStringLiteral("休"));
    // Clearing also closes the player, exactly once and with no other call to it.
    QCOMPARE(rig.player.calls, QStringList{QStringLiteral("close")});
}

void StaffControlsTest::instrumentButtonShowsTheInstrument() {
    ScoreWindowRig rig;
    QCOMPARE(rig.grid().MonitorInstrument, 1);
    QCOMPARE(rig.form->label4()->text(), QStringLiteral("ﾓﾆﾀ楽器"));
    rig.ClickButton(rig.form->command4());
    QCOMPARE(rig.grid().MonitorInstrument, 2);
    QCOMPARE(rig.form->label4()->text(), QStringLiteral("ﾄﾞﾗﾑｾｯﾄ"));
}

void StaffControlsTest::pBoxTyped() {
    ScoreWindowRig rig;
    QLineEdit* box = rig.form->text2();
    // Starts from an empty box whatever the window put there, so the number of characters typed is
    // known.
    box->clear();
    QTest::keyClicks(box, QStringLiteral("120"));
    QCOMPARE(box->text(), QStringLiteral("120"));
    // The fourth character empties the box. It is neither refused nor cut off, so "120" does not
    // remain.
    QTest::keyClick(box, Qt::Key_5);
    QCOMPARE(box->text(), QString());
}

// The limit also holds for text that arrives without key events, whether set by code or read from
// the settings.
void StaffControlsTest::pBoxSetByCode() {
    ScoreWindowRig rig;
    QLineEdit* box = rig.form->text2();
    box->setText(QStringLiteral("abcd"));
    QCOMPARE(box->text(), QString());

    // A four-character P number read at start never shows in the box.
    ScoreWindowRig loaded(SettingsLines(QStringLiteral("/opt/ORFA.EXE"), QStringLiteral("1234")));
    // The grid keeps the loaded value although the box is empty, so the box cannot be taken as the
    // source of the P number.
    QCOMPARE(loaded.grid().PValue, QStringLiteral("1234"));
    QCOMPARE(loaded.form->text2()->text(), QString());
}

void StaffControlsTest::copyButtonPutsTheMmlOnTheClipboard() {
    ScoreWindowRig rig;
    rig.form->text1()->setPlainText(QStringLiteral("┃d4[m4s8]8   ┃"));
    // A known earlier content, so that the comparison can succeed only if the button really wrote
    // to the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    rig.ClickButton(rig.form->command6());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("┃d4[m4s8]8   ┃"));

    rig.form->text1()->clear();
    // Copying an empty text replaces the clipboard's content; the MML copied before must not stay
    // there.
    rig.ClickButton(rig.form->command6());
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
}

void StaffControlsTest::convertRefusesWithoutPreviousNote() {
    ScoreWindowRig rig;
    // The grid holds a note, so the missing previous note is the reason for the refusal and not an
    // empty staff.
    rig.ReleaseCell(4);
    rig.form->text1()->setPlainText(QStringLiteral("untouched"));

    rig.ClickButton(rig.form->command1());
    // The rig records messages in a list, so the test can count them and read their text; a second
    // message would fail here.
    QCOMPARE(rig.messages.shown.size(), 1);
    QCOMPARE(rig.messages.shown[0].text,
             QStringLiteral("前の小節の最後の音符の位置を指定してください。"));
    QCOMPARE(LinesWith(rig.staff(), kHint, false).size(), 21);
    QCOMPARE(rig.form->text1()->toPlainText(), QStringLiteral("untouched"));
    // The refusal has to come before any output: no play file is written, the player is not called
    // and the earlier text stays.
    QVERIFY(!QFileInfo::exists(rig.playFilePath()));
    QVERIFY(rig.player.calls.isEmpty());
}

QTEST_MAIN(StaffControlsTest)
#include "tst_staff_controls.moc"
