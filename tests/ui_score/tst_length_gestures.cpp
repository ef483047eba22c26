// Choosing the length without the options: releases on the window's
// background and the hidden length scroll bar.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include "tests/ui_score/score_window_rig.h"
#include "ui/score/form_surface.h"

using namespace ob;
using namespace ob::test;

namespace {

// A spot of the client area that no element covers: between the P box and
// the length options.
const QPoint kBareClient(95, 50);

// Clicks the real option button instead of writing LengthIndex, so button, window and editor agree
// before the gesture under test starts. A failed QCOMPARE leaves only this helper; the calling
// test goes on with the failure recorded.
void ChooseLength(ScoreWindowRig& rig, int k) {
    rig.ClickOption(rig.form->option1(k));
    QCOMPARE(rig.grid().LengthIndex, k);
}

// Scans the length options in index order and returns the first checked one. Comparing this with
// LengthIndex shows that the visible selection followed the editor when the change came from
// elsewhere than a click.
int CheckedLengthOption(const Form1& form) {
    for (int k = 0; k < Form1::kLengthOptions; ++k) {
        if (form.option1(k)->isChecked()) {
            return k;
        }
    }
    // Reached when a mark option (option2 to option4) holds the selection, since marks and lengths
    // exclude each other.
    return -1;
}

}  // namespace

// Each slot builds its own ScoreWindowRig, so length, scroll value and selection start afresh and
// the slots can run in any order. A slot ending in _data supplies the rows for the slot of the
// same name.
class LengthGesturesTest final : public QObject {
    Q_OBJECT
  private slots:
    void backgroundRelease_data();
    void backgroundRelease();
    void whereAReleaseCountsAsBackground_data();
    void whereAReleaseCountsAsBackground();
    void backgroundReleaseEndsMarkMode();
    void backgroundReleaseWithoutChangeKeepsMarkMode();
    void scrollBarStepsByKeyboard();
    void scrollBarMovesOneOptionPerChange();
    void scrollBarAtTheEnds();
    void startChangeOfTheBarKeepsTheLength();
    void tabOrder();
};

void LengthGesturesTest::backgroundRelease_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("after");
    // Each button reaches the editor as its own; the steps of every length are
    // the editor's (tst_score_editor).
    QTest::newRow("4, left") << 4 << Qt::LeftButton << 2;
    QTest::newRow("4, right") << 4 << Qt::RightButton << 6;
    // The step is not a fixed two: from 4 a left release goes to 2, but from 5 it goes to 4.
    QTest::newRow("5, left") << 5 << Qt::LeftButton << 4;
    QTest::newRow("4, middle") << 4 << Qt::MiddleButton << 4;
    QTest::newRow("4, back button") << 4 << Qt::BackButton << 4;
}

void LengthGesturesTest::backgroundRelease() {
    QFETCH(int, before);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, after);

    ScoreWindowRig rig;
    ChooseLength(rig, before);
    // Only a release is sent, with no press before it. The point is in the coordinates of the
    // surface, the widget that receives the event.
    QTest::mouseRelease(&rig.form->surface(), button, {}, kBareClient);
    QCOMPARE(rig.grid().LengthIndex, after);
    // The index alone would not show that the option buttons were updated too.
    QCOMPARE(CheckedLengthOption(*rig.form), after);
}

void LengthGesturesTest::whereAReleaseCountsAsBackground_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("background");
    QTest::newRow("bare client area") << "client" << true;
    QTest::newRow("bare staff area right of the grid") << "staff right" << true;
    QTest::newRow("bar line 1 over the grid") << "bar 1" << true;
    QTest::newRow("bar line 4 over the grid") << "bar 4" << true;
    QTest::newRow("staff line over the clef") << "staff line on clef" << true;
    QTest::newRow("guide line left of the columns") << "guide line" << true;
    QTest::newRow("bar line 0 lies under the grid") << "bar 0" << false;
    QTest::newRow("clef") << "clef" << false;
    QTest::newRow("length picture") << "picture" << false;
    QTest::newRow("label") << "label" << false;
    QTest::newRow("button, right release") << "button" << false;
    QTest::newRow("key-signature cell") << "key" << false;
    QTest::newRow("previous-note cell") << "previous" << false;
}

// Sends one right release to each spot of a fresh window, which starts at length 4. A background
// release moves the length to 6; elsewhere it stays 4. The cell states then show whether the grid
// took the release instead.
void LengthGesturesTest::whereAReleaseCountsAsBackground() {
    QFETCH(QString, where);
    QFETCH(bool, background);

    ScoreWindowRig rig;
    StaffView& staff = rig.staff();
    const int middleLine = 10;  // the middle of the staff, where the bar lines run
    const int barY = StaffView::CellPoint(middleLine).y();
    // The staff is the default receiver; the branches for the client area, picture, label and
    // button replace it. The point is always relative to the final target.
    QWidget* target = &staff;
    QPoint point;
    if (where == "client") {
        target = &rig.form->surface();
        point = kBareClient;
    } else if (where == "staff right") {
        point = QPoint(staff.width() - 2, barY);
    } else if (where == "bar 1") {
        point = QPoint(StaffView::BarLineX(1), barY);
    } else if (where == "bar 4") {
        point = QPoint(StaffView::BarLineX(4), barY);
    } else if (where == "bar 0") {
        point = QPoint(StaffView::BarLineX(0), barY);
    } else if (where == "staff line on clef") {
        point = QPoint(20, StaffView::StaffLineY(3));
        // Guards the row itself: should the clef move, the point would no longer test a line drawn
        // over it.
        QVERIFY(staff.clefRect().contains(point));
    } else if (where == "guide line") {
        point = QPoint(20, StaffView::StaffLineY(10));
        QVERIFY(!staff.clefRect().contains(point));
    } else if (where == "clef") {
        // Three pixels below a staff line, because on the line itself the release would count as
        // background, as the "staff line on clef" row shows.
        point = QPoint(10, StaffView::StaffLineY(5) + 3);  // between two staff lines
        QVERIFY(staff.clefRect().contains(point));
    } else if (where == "picture") {
        target = &rig.form->surface();
        // The picture is no receiver of its own here: the release goes to the surface, which has
        // to tell the picture's rectangle from the bare background.
        point = FormSurface::LengthPictureRect(3).center();
    } else if (where == "label") {
        target = rig.form->label4();
        point = QPoint(5, 5);
    } else if (where == "button") {
        target = rig.form->command2();
        point = QPoint(10, 10);
    } else if (where == "key") {
        point = StaffView::KeySignaturePoint(5);
    } else if (where == "previous") {
        point = StaffView::PreviousNotePoint(5);
    }

    QTest::mouseRelease(target, Qt::RightButton, {}, point);
    QCOMPARE(rig.grid().LengthIndex, background ? 6 : 4);
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        QCOMPARE(rig.grid().CellState[i], where == "bar 0" && i == middleLine ? 2 : 0);
    }
}

void LengthGesturesTest::backgroundReleaseEndsMarkMode() {
    ScoreWindowRig rig;
    rig.ClickOption(rig.form->option2());
    QVERIFY(rig.form->option2()->isChecked());
    // The length is still 4 under the sharp mark, so a right release on the bar line moves it to
    // 6. Selecting that option takes the selection away from the mark.
    QTest::mouseRelease(&rig.staff(), Qt::RightButton, {}, QPoint(StaffView::BarLineX(2), 60));
    QCOMPARE(rig.grid().LengthIndex, 6);
    QVERIFY(rig.form->option1(6)->isChecked());
    QVERIFY(!rig.form->option2()->isChecked());
    rig.ReleaseCell(30);
    // State 1 is a note; had sharp mode survived, the cell would hold 3.
    QCOMPARE(rig.grid().CellState[30], 1);
    QCOMPARE(rig.grid().CellLength[30], QStringLiteral("8"));
}

void LengthGesturesTest::backgroundReleaseWithoutChangeKeepsMarkMode() {
    ScoreWindowRig rig;
    ChooseLength(rig, 0);
    rig.ClickOption(rig.form->option4());
    // Length 0 is the lowest, so a left release has nothing to change. No option is selected then,
    // and the natural mark stays in force: the next cell gets state 5, not a note.
    QTest::mouseRelease(&rig.form->surface(), Qt::LeftButton, {}, kBareClient);
    QCOMPARE(rig.grid().LengthIndex, 0);
    QVERIFY(rig.form->option4()->isChecked());
    rig.ReleaseCell(30);
    QCOMPARE(rig.grid().CellState[30], 5);
}

void LengthGesturesTest::scrollBarStepsByKeyboard() {
    ScoreWindowRig rig;
    rig.form->activateWindow();
    // Keyboard focus needs an active window, so the test waits for it before it touches the focus.
    QVERIFY(QTest::qWaitForWindowActive(rig.form.get()));
    QScrollBar* bar = rig.form->hScroll1();
    // Below the client area: not visible on the window, reachable by Tab only.
    QVERIFY(bar->geometry().top() >= rig.form->surface().height());
    QCOMPARE(bar->focusPolicy(), Qt::TabFocus);

    rig.form->text1()->setFocus();
    QTRY_VERIFY(rig.form->text1()->hasFocus());
    // Five Tabs are just enough: the selected length option, command1, command2, command3, then
    // the bar. A new tab stop before the bar needs a higher limit.
    for (int i = 0; i < 5 && !bar->hasFocus(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QVERIFY(bar->hasFocus());

    QTest::keyClick(bar, Qt::Key_Right);
    QCOMPARE(bar->value(), 101);
    QCOMPARE(rig.grid().LengthIndex, 5);
    QCOMPARE(rig.grid().LastScrollValue, 101);
    QVERIFY(rig.form->option1(5)->isChecked());
    // Two steps back from 101 give 100 and then 99, and the length follows from 5 through 4 to 3.
    QTest::keyClick(bar, Qt::Key_Left);
    QTest::keyClick(bar, Qt::Key_Left);
    QCOMPARE(bar->value(), 99);
    QCOMPARE(rig.grid().LengthIndex, 3);
    QCOMPARE(rig.grid().LastScrollValue, 99);
}

// The distance moved does not matter, only the direction from the last value: 100 to 200 raises
// the length from 4 to 5, 200 to 0 lowers it to 4.
void LengthGesturesTest::scrollBarMovesOneOptionPerChange() {
    ScoreWindowRig rig;
    QScrollBar* bar = rig.form->hScroll1();
    rig.ClickOption(rig.form->option2());
    bar->setValue(200);  // a jump to the end is one change
    QCOMPARE(rig.grid().LengthIndex, 5);
    QCOMPARE(rig.grid().LastScrollValue, 200);
    QVERIFY(rig.form->option1(5)->isChecked());
    QVERIFY(!rig.form->option2()->isChecked());
    bar->setValue(0);
    QCOMPARE(rig.grid().LengthIndex, 4);
    // 37 lies below the middle of the bar but above the last value 0, so the length goes up.
    // Direction is measured from LastScrollValue, not from 100.
    bar->setValue(37);
    QCOMPARE(rig.grid().LengthIndex, 5);
    QCOMPARE(rig.grid().LastScrollValue, 37);
}

void LengthGesturesTest::scrollBarAtTheEnds() {
    ScoreWindowRig rig;
    QScrollBar* bar = rig.form->hScroll1();

    ChooseLength(rig, 13);
    rig.ClickOption(rig.form->option3());
    // Length 13 is the last, so the upward move changes no length and leaves the flat mark
    // selected. The new value is still recorded, or the next direction would be judged from an old
    // position.
    bar->setValue(150);
    QCOMPARE(rig.grid().LengthIndex, 13);
    QCOMPARE(rig.grid().LastScrollValue, 150);
    QVERIFY(rig.form->option3()->isChecked());

    ChooseLength(rig, 0);
    bar->setValue(10);
    QCOMPARE(rig.grid().LengthIndex, 0);
    QCOMPARE(rig.grid().LastScrollValue, 10);

    // At the end of its range a further push raises no change.
    bar->setValue(0);
    ChooseLength(rig, 6);
    QTest::keyClick(bar, Qt::Key_Left);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(rig.grid().LengthIndex, 6);
    bar->setValue(200);
    QCOMPARE(rig.grid().LengthIndex, 7);
    QTest::keyClick(bar, Qt::Key_Right);
    QCOMPARE(rig.grid().LengthIndex, 7);
    QCOMPARE(rig.grid().LastScrollValue, 200);
}

void LengthGesturesTest::startChangeOfTheBarKeepsTheLength() {
    // The window is created but not shown, so the values checked are those left by its
    // construction alone.
    ScoreWindowRig rig(std::nullopt, false);
    QCOMPARE(rig.form->hScroll1()->value(), 100);
    QCOMPARE(rig.form->hScroll1()->minimum(), 0);
    QCOMPARE(rig.form->hScroll1()->maximum(), 200);
    QCOMPARE(rig.grid().LastScrollValue, 100);
    QCOMPARE(rig.grid().LengthIndex, 4);
}

void LengthGesturesTest::tabOrder() {
    ScoreWindowRig rig;
    rig.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.form.get()));
    Form1& f = *rig.form;
    QTRY_VERIFY(f.text1()->hasFocus());

    // Collects the widget focused after each Tab, not the one it starts from. Ten steps from text1
    // therefore end on text1 again and prove the cycle closes.
    auto walk = [](int steps) {
        QList<QWidget*> seen;
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget();
        }
        return seen;
    };
    // The option group is entered at its selected option only.
    QList<QWidget*> expected{f.option1(4), f.command1(), f.command2(), f.command3(), f.hScroll1(),
                             f.text2(),    f.command4(), f.command5(), f.command6(), f.text1()};
    QCOMPARE(walk(10), expected);

    // The group's single tab stop is now the flat mark, which sits between the scroll bar and
    // text2, so the group is met later in the cycle. The click may move the focus, hence the
    // return to text1.
    rig.ClickOption(f.option3());
    f.text1()->setFocus();
    expected = {f.command1(), f.command2(), f.command3(), f.hScroll1(), f.option3(),
                f.text2(),    f.command4(), f.command5(), f.command6(), f.text1()};
    QCOMPARE(walk(10), expected);

    // A selection made by a background release moves the tab stop with it.
    QTest::mouseRelease(&f.surface(), Qt::LeftButton, {}, kBareClient);
    QCOMPARE(rig.grid().LengthIndex, 2);
    f.text1()->setFocus();
    QCOMPARE(walk(1), QList<QWidget*>{f.option1(2)});
}

QTEST_MAIN(LengthGesturesTest)
#include "tst_length_gestures.moc"
