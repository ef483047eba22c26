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
    StaffView& staff = rig.Staff();
    QList<int> expected(21, 0);

    rig.ClickKeySignature(3);
    expected[3] = expected[10] = expected[17] = 1;
    QCOMPARE(KeySignatures(rig.Grid()), expected);
    QCOMPARE(LinesWith(staff, kSharp, true), QList<int>{3});

    // The clicked line alone shows the class's sign: the view lets go of the other.
    rig.ClickKeySignature(10);
    expected[3] = expected[10] = expected[17] = 2;
    QCOMPARE(KeySignatures(rig.Grid()), expected);
    QCOMPARE(LinesWith(staff, kFlat, true), QList<int>{10});
    QCOMPARE(LinesWith(staff, QString(), true).size(), 20);
}

void StaffControlsTest::keySignatureClickNeedsAPressAndARelease() {
    ScoreWindowRig rig;
    StaffView& staff = rig.Staff();
    // A release without a press, or with another button, is no click.
    QTest::mouseRelease(&staff, Qt::LeftButton, {}, StaffView::KeySignaturePoint(8));
    QTest::mouseClick(&staff, Qt::RightButton, {}, StaffView::KeySignaturePoint(8));
    QCOMPARE(rig.Grid().KeySignature[8], 0);
    // Pressed on one line and released on another: no click either.
    QTest::mousePress(&staff, Qt::LeftButton, {}, StaffView::KeySignaturePoint(8));
    QTest::mouseRelease(&staff, Qt::LeftButton, {}, StaffView::KeySignaturePoint(9));
    QCOMPARE(KeySignatures(rig.Grid()), QList<int>(21, 0));
}

void StaffControlsTest::previousNoteMarksOneLine() {
    ScoreWindowRig rig;
    rig.ClickPreviousNote(4);
    QCOMPARE(LinesWith(rig.Staff(), kStartNote, false), QList<int>{4});
    rig.ClickPreviousNote(16);
    QCOMPARE(LinesWith(rig.Staff(), kStartNote, false), QList<int>{16});
    QCOMPARE(rig.Grid().StartOctaveGroup, 3);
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
    rig.ReleaseCell(50);
    rig.ClickKeySignature(2);
    rig.ClickPreviousNote(3);
    rig.form->Text1()->setPlainText(QStringLiteral("kept"));

    rig.ClickButton(rig.form->Command3());
    QCOMPARE(rig.Grid().Clef, 1);
    QCOMPARE(rig.Staff().ClefPicture(), kBass);
    QCOMPARE(LinesWith(rig.Staff(), QString(), true).size(), 21);
    QCOMPARE(LinesWith(rig.Staff(), QString(), false).size(), 21);
    QCOMPARE(rig.Staff().CellPicture(50), QStringLiteral("\\onpu\\4.bmp"));
    QCOMPARE(rig.form->Text1()->toPlainText(), QStringLiteral("kept"));

    // The same line now lies in the bass clef's band.
    rig.ClickPreviousNote(3);
    QCOMPARE(rig.Grid().StartOctaveGroup, 2);

    rig.ClickButton(rig.form->Command3());
    QCOMPARE(rig.Grid().Clef, 0);
    QCOMPARE(rig.Staff().ClefPicture(), kTreble);
}

void StaffControlsTest::clearButtonResets() {
    ScoreWindowRig rig;
    rig.ReleaseCell(0);
    rig.ReleaseCell(700, Qt::RightButton);
    rig.ClickOption(rig.form->Option2());
    rig.ReleaseCell(1343);
    rig.ClickKeySignature(6);
    rig.ClickPreviousNote(12);
    rig.form->Text1()->setPlainText(QStringLiteral("┃d4   ┃"));

    rig.ClickButton(rig.form->Command2());
    QCOMPARE(rig.form->Text1()->toPlainText(), QString());
    for (const int cell : {0, 700, 1343}) {
        QCOMPARE(rig.Grid().CellState[cell], 0);
        QCOMPARE(rig.Staff().CellPicture(cell), QString());
    }
    QCOMPARE(LinesWith(rig.Staff(), QString(), false).size(), 21);
    QCOMPARE(rig.Staff().KeySignaturePicture(6), kSharp);
    QVERIFY(rig.form->Option2()->isChecked());
    QCOMPARE(rig.form->Label1()->text(), QStringLiteral("休"));
    QCOMPARE(rig.player.calls, QStringList{QStringLiteral("close")});
}

void StaffControlsTest::instrumentButtonShowsTheInstrument() {
    ScoreWindowRig rig;
    QCOMPARE(rig.Grid().MonitorInstrument, 1);
    QCOMPARE(rig.form->Label4()->text(), QStringLiteral("ﾓﾆﾀ楽器"));
    rig.ClickButton(rig.form->Command4());
    QCOMPARE(rig.Grid().MonitorInstrument, 2);
    QCOMPARE(rig.form->Label4()->text(), QStringLiteral("ﾄﾞﾗﾑｾｯﾄ"));
}

void StaffControlsTest::pBoxTyped() {
    ScoreWindowRig rig;
    QLineEdit* box = rig.form->Text2();
    box->clear();
    QTest::keyClicks(box, QStringLiteral("120"));
    QCOMPARE(box->text(), QStringLiteral("120"));
    QTest::keyClick(box, Qt::Key_5);
    QCOMPARE(box->text(), QString());
}

void StaffControlsTest::pBoxSetByCode() {
    ScoreWindowRig rig;
    QLineEdit* box = rig.form->Text2();
    box->setText(QStringLiteral("abcd"));
    QCOMPARE(box->text(), QString());

    // A four-character P number read at start never shows in the box.
    ScoreWindowRig loaded(SettingsLines(QStringLiteral("/opt/ORFA.EXE"), QStringLiteral("1234")));
    QCOMPARE(loaded.Grid().PValue, QStringLiteral("1234"));
    QCOMPARE(loaded.form->Text2()->text(), QString());
}

void StaffControlsTest::copyButtonPutsTheMmlOnTheClipboard() {
    ScoreWindowRig rig;
    rig.form->Text1()->setPlainText(QStringLiteral("┃d4[m4s8]8   ┃"));
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    rig.ClickButton(rig.form->Command6());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("┃d4[m4s8]8   ┃"));

    rig.form->Text1()->clear();
    rig.ClickButton(rig.form->Command6());
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
}

void StaffControlsTest::convertRefusesWithoutPreviousNote() {
    ScoreWindowRig rig;
    rig.ReleaseCell(4);
    rig.form->Text1()->setPlainText(QStringLiteral("untouched"));

    rig.ClickButton(rig.form->Command1());
    QCOMPARE(rig.messages.shown.size(), 1);
    QCOMPARE(rig.messages.shown[0].text,
             QStringLiteral("前の小節の最後の音符の位置を指定してください。"));
    QCOMPARE(LinesWith(rig.Staff(), kHint, false).size(), 21);
    QCOMPARE(rig.form->Text1()->toPlainText(), QStringLiteral("untouched"));
    QVERIFY(!QFileInfo::exists(rig.PlayFilePath()));
    QVERIFY(rig.player.calls.isEmpty());
}

QTEST_MAIN(StaffControlsTest)
#include "tst_staff_controls.moc"
