// The staff and the length pictures on their designed paper whatever the
// desktop's palette, while the controls round them follow the desktop.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "tests/support/desktop_palettes.h"
#include "tests/ui_score/score_window_rig.h"
#include "ui/score/form_surface.h"

using namespace ob;
using namespace ob::test;

namespace {

enum class Content { Empty, Entered, BassWithHint };

void Enter(ScoreWindowRig& rig, Content content) {
    switch (content) {
        case Content::Empty:
            break;
        case Content::Entered:
            rig.ClickCell(CellIndexOf(1, 5));
            rig.ClickCell(CellIndexOf(2, 11), Qt::RightButton);
            rig.ClickOption(rig.form->option1(7));
            rig.ClickCell(CellIndexOf(17, 21));
            rig.ClickOption(rig.form->option2());
            rig.ClickCell(CellIndexOf(3, 8));
            rig.ClickOption(rig.form->option4());
            rig.ClickCell(CellIndexOf(64, 1));
            rig.ClickKeySignature(3);
            rig.ClickKeySignature(10);
            rig.ClickKeySignature(10);
            rig.ClickPreviousNote(4);
            break;
        case Content::BassWithHint:
            rig.ClickButton(rig.form->command3());
            rig.ClickCell(CellIndexOf(33, 15));
            // No previous-note line: the hint fills its column.
            rig.ClickButton(rig.form->command1());
            break;
    }
}

// A change of the desktop's palette, once it has reached the window's controls.
void SetDesktopPalette(ScoreWindowRig& rig, const QPalette& palette) {
    QApplication::setPalette(palette);
    QTRY_COMPARE(rig.form->text2()->palette().color(QPalette::Base), palette.color(QPalette::Base));
}

}  // namespace

class StaffPaperTest final : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() { QApplication::setPalette(LightDesktopPalette()); }
    void staffIsTheSameOnAnyTheme_data();
    void staffIsTheSameOnAnyTheme();
    void inkOnWhitePaper();
};

void StaffPaperTest::staffIsTheSameOnAnyTheme_data() {
    QTest::addColumn<Content>("content");
    QTest::newRow("empty treble staff") << Content::Empty;
    QTest::newRow("notes, rests, marks, signs and the previous note") << Content::Entered;
    QTest::newRow("bass clef with the hint column") << Content::BassWithHint;
}

void StaffPaperTest::staffIsTheSameOnAnyTheme() {
    QFETCH(Content, content);
    ScoreWindowRig rig;
    Enter(rig, content);
    SetDesktopPalette(rig, LightDesktopPalette());
    const QImage lightStaff = rig.staff().grab().toImage();
    const QImage lightWindow = rig.form->grab().toImage();

    SetDesktopPalette(rig, DarkDesktopPalette());
    const QImage darkStaff = rig.staff().grab().toImage();
    const QImage darkWindow = rig.form->grab().toImage();

    // The desktop's palette did reach the window's controls and background.
    QVERIFY(darkWindow != lightWindow);
    QCOMPARE(darkStaff, lightStaff);
    const QPoint surface = rig.form->surface().mapTo(rig.form.get(), QPoint(0, 0));
    for (int j = 0; j < FormSurface::kLengthPictures; ++j) {
        const QRect picture = FormSurface::LengthPictureRect(j).translated(surface);
        QCOMPARE(darkWindow.copy(picture), lightWindow.copy(picture));
    }
}

// The designed colours themselves under the dark palette: white paper, black
// staff lines and bar lines, light grey guide lines.
void StaffPaperTest::inkOnWhitePaper() {
    ScoreWindowRig rig;
    SetDesktopPalette(rig, DarkDesktopPalette());
    const QImage staff = rig.staff().grab().toImage();
    // Between two cells of column 5, off every line.
    const QPoint bare(StaffView::CellRect(5 * 21).center().x(), StaffView::StaffLineY(3) - 2);
    QCOMPARE(staff.pixelColor(bare), QColor(Qt::white));
    QCOMPARE(staff.pixelColor(bare.x(), StaffView::StaffLineY(3)), QColor(Qt::black));
    QCOMPARE(staff.pixelColor(bare.x(), StaffView::StaffLineY(9)), QColor(224, 224, 224));
    QCOMPARE(staff.pixelColor(StaffView::BarLineX(2), StaffView::StaffLineY(5) - 3),
             QColor(Qt::black));
}

QTEST_MAIN(StaffPaperTest)
#include "tst_staff_paper.moc"
