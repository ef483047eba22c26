/*
 * Paints the staff area and turns mouse input over it into signals, from places fixed in twips and
 * converted to pixels. Pictures are read from the score editor at each paint, so the model must
 * change first and the matching Changed method be called after it. paintEvent and HitTest share
 * the same rectangles, and HitTest goes through the stack in reverse, so a change to one order
 * needs the same change in the other. A press records its hit, and the release uses that hit and
 * the pointer's place to decide which signal goes out.
 */
#include "ui/score/staff_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "kit/twips.h"
#include "ui/score/mouse_buttons.h"
#include "ui/score/picture_cache.h"
#include "ui/score/score_editor.h"

namespace ob {
namespace {

// Designed places in twips from the client area's top left. The view spans
// the staff area from the top of the highest cells to the bottom of the lowest.
constexpr int kViewTop = 885;
constexpr int kViewHeight = 2790 - kViewTop;
constexpr int kWindowWidth = 10530;

// A cell is 15 twips larger than the pitch both ways (165 against 150, 105 against 90), so
// neighbours overlap and their stacking order matters.
constexpr int kCellWidth = 165;
constexpr int kCellHeight = 105;
constexpr int kGridLeft = 705;
constexpr int kColumnPitch = 150;
constexpr int kLinePitch = 90;
constexpr int kKeySignatureLeft = 405;
constexpr int kPreviousNoteLeft = 555;

constexpr int kStaffLineLeft = 255;
constexpr int kStaffLineRight = 10305;
constexpr int kStaffLineBase = 2730;  // line m lies at 2730 - 180 m
constexpr int kStaffLinePitch = 180;
constexpr int kStaffLineCount = 11;

constexpr int kBarLineTop = 1470;
constexpr int kBarLineBottom = 2190;
constexpr int kBarPitch = 2400;
constexpr int kBarLineCount = 5;

constexpr int kSeparatorTop = 885;
constexpr int kSeparatorBottom = 2775;
constexpr std::array<int, 3> kSeparatorX{kKeySignatureLeft, kPreviousNoteLeft, kGridLeft};

constexpr int kClefLeft = 0;
constexpr int kClefTop = 1425;
constexpr int kClefWidth = 420;
constexpr int kClefHeight = 825;

// The previous-note cells framed at the positions of middle C.
constexpr int kFramedLineLow = 4;
constexpr int kFramedLineHigh = 16;

constexpr int ViewX(int twips) {
    return Px(twips);
}
constexpr int ViewY(int twips) {
    return Px(twips - kViewTop);
}

constexpr int LineTop(int line) {
    return kViewTop + kLinePitch * (20 - line);
}

QRect ViewRect(int left, int top, int width, int height) {
    return QRect(ViewX(left), ViewY(top), Px(width), Px(height));
}

// Staff lines 3..7 are the five lines of the staff; the others only guide the
// eye to the ledger-line positions.
bool IsStaffLine(int m) {
    return m >= 3 && m <= 7;
}

}  // namespace

StaffView::StaffView(const ScoreEditor& model, PictureCache& pictures, QWidget* parent)
    : QWidget(parent), m_model(model), m_pictures(pictures) {
    m_clefPainted = ClefRect();
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // under a hovering pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

QRect StaffView::DesignedGeometry() {
    return TwipsRect(0, kViewTop, kWindowWidth, kViewHeight);
}

QRect StaffView::CellRect(int index) {
    const int column = index / kLines;
    const int line = index % kLines;
    return ViewRect(kGridLeft + kColumnPitch * column, LineTop(line), kCellWidth, kCellHeight);
}

QRect StaffView::KeySignatureRect(int line) {
    return ViewRect(kKeySignatureLeft, LineTop(line), kCellWidth, kCellHeight);
}

QRect StaffView::PreviousNoteRect(int line) {
    return ViewRect(kPreviousNoteLeft, LineTop(line), kCellWidth, kCellHeight);
}

// The centre pixel: a neighbour overlaps only the outermost row or column,
// and the bar lines fall on a column's first pixel.
QPoint StaffView::CellPoint(int index) {
    return CellRect(index).center();
}
QPoint StaffView::KeySignaturePoint(int line) {
    return KeySignatureRect(line).center();
}
QPoint StaffView::PreviousNotePoint(int line) {
    return PreviousNoteRect(line).center();
}

int StaffView::BarLineX(int bar) {
    return ViewX(kGridLeft + kBarPitch * bar);
}
int StaffView::StaffLineY(int line) {
    return ViewY(kStaffLineBase - kStaffLinePitch * line);
}

// Painting, repainting and hit testing all take the clef's extent from here, so they agree when a
// new picture has another size. A picture that gives a null pixmap also falls back to the designed
// size.
QRect StaffView::ClefRect() const {
    const QString picture = ClefPicture();
    const QPixmap clef = picture.isEmpty() ? QPixmap() : m_pictures.Picture(picture);
    if (clef.isNull()) {
        return ViewRect(kClefLeft, kClefTop, kClefWidth, kClefHeight);
    }
    return QRect(QPoint(ViewX(kClefLeft), ViewY(kClefTop)), clef.deviceIndependentSize().toSize());
}

QString StaffView::CellPicture(int index) const {
    return m_model.CellPicture(index);
}
QString StaffView::KeySignaturePicture(int line) const {
    return m_model.KeySignaturePicture(line);
}
QString StaffView::PreviousNotePicture(int line) const {
    return m_model.PreviousNotePicture(line);
}
QString StaffView::ClefPicture() const {
    return m_model.ClefPicture();
}

void StaffView::CellChanged(int index) {
    update(CellRect(index));
}
void StaffView::KeySignatureChanged(int line) {
    update(KeySignatureRect(line));
}
void StaffView::PreviousNoteChanged(int line) {
    update(PreviousNoteRect(line));
}

// Call this once the model holds the new clef: ClefRect already answers for the new picture, while
// m_clefPainted still holds the old extent.
void StaffView::ClefChanged() {
    const QRect now = ClefRect();
    update(m_clefPainted.united(now));
    m_clefPainted = now;
}

void StaffView::PaintCell(QPainter& painter, const QRect& rect, const QString& picture) {
    if (picture.isEmpty()) {
        return;
    }
    // Scaling to device pixels keeps the picture sharp on dense screens: an 11 by 7 rect at ratio
    // 1.5 asks for 17 by 11 pixels, drawn back into the same rect.
    const qreal ratio = devicePixelRatioF();
    const QSize deviceSize(qRound(rect.width() * ratio), qRound(rect.height() * ratio));
    const QPixmap pixmap = m_pictures.Scaled(picture, deviceSize);
    if (!pixmap.isNull()) {
        painter.drawPixmap(rect, pixmap);
    }
}

void StaffView::paintEvent(QPaintEvent* event) {
    // Only pictures are tested against this, which saves fetching and scaling them; lines are
    // cheap and the painter clips them to the update region.
    const QRect dirty = event->rect();
    QPainter painter(this);
    const QPalette& colours = palette();

    // From the bottom of the stack up: separators, clef, staff and guide
    // lines, key-signature column, previous-note column, the first bar line,
    // the grid, the other bar lines.
    painter.setPen(colours.color(QPalette::Base));
    for (const int x : kSeparatorX) {
        painter.drawLine(ViewX(x), ViewY(kSeparatorTop), ViewX(x), ViewY(kSeparatorBottom));
    }

    if (const QString clefPicture = ClefPicture(); !clefPicture.isEmpty()) {
        const QRect clef = ClefRect();
        if (clef.intersects(dirty)) {
            painter.drawPixmap(clef.topLeft(), m_pictures.Picture(clefPicture));
        }
    }

    for (int m = 0; m < kStaffLineCount; ++m) {
        painter.setPen(IsStaffLine(m) ? QColor(Qt::black) : QColor(224, 224, 224));
        const int y = StaffLineY(m);
        painter.drawLine(ViewX(kStaffLineLeft), y, ViewX(kStaffLineRight), y);
    }

    for (int line = 0; line < kLines; ++line) {
        const QRect rect = KeySignatureRect(line);
        if (rect.intersects(dirty)) {
            PaintCell(painter, rect, m_model.KeySignaturePicture(line));
        }
    }
    for (int line = 0; line < kLines; ++line) {
        const QRect rect = PreviousNoteRect(line);
        if (!rect.intersects(dirty)) {
            continue;
        }
        if (line == kFramedLineLow || line == kFramedLineHigh) {
            painter.setPen(colours.color(QPalette::WindowText));
            // A one-pixel pen draws the outline one pixel beyond the given width and height, hence
            // the -1. The picture is then inset by a pixel on each side to leave the frame
            // visible.
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            PaintCell(painter, rect.adjusted(1, 1, -1, -1), m_model.PreviousNotePicture(line));
        } else {
            PaintCell(painter, rect, m_model.PreviousNotePicture(line));
        }
    }

    painter.setPen(colours.color(QPalette::WindowText));
    painter.drawLine(BarLineX(0), ViewY(kBarLineTop), BarLineX(0), ViewY(kBarLineBottom));

    const ScoreGrid& grid = m_model.Grid();
    // Ascending order puts the later column and the higher line on top where cells overlap; the
    // descending loops of HitTest match this.
    for (int index = 0; index < kCells; ++index) {
        if (grid.CellState[index] == 0) {
            continue;
        }
        const QRect rect = CellRect(index);
        if (rect.intersects(dirty)) {
            PaintCell(painter, rect, m_model.CellPicture(index));
        }
    }

    painter.setPen(colours.color(QPalette::WindowText));
    for (int bar = 1; bar < kBarLineCount; ++bar) {
        painter.drawLine(BarLineX(bar), ViewY(kBarLineTop), BarLineX(bar), ViewY(kBarLineBottom));
    }
}

// From the top of the stack down. Lines take no mouse input, but where a line
// lies above everything else at a point, that point is the window's
// background: the bar lines over the grid, the staff lines over the clef.
StaffView::Hit StaffView::HitTest(QPoint point) const {
    const int x = point.x();
    const int y = point.y();
    for (int bar = 1; bar < kBarLineCount; ++bar) {
        if (x == BarLineX(bar) && y >= ViewY(kBarLineTop) && y <= ViewY(kBarLineBottom)) {
            return {Kind::Background, -1};
        }
    }

    // Neighbouring cells overlap by one pixel; the later cell lies on top.
    const int gridX = x - ViewX(kGridLeft);
    const int pitchX = Px(kColumnPitch);
    if (gridX >= 0) {
        // With a pitch of 10 and a width of 11 pixels, gridX 20 lies in columns 1 and 2, and the
        // search starts at 2, the upper one. Right of the grid the start is clamped to the last
        // column and the break ends the search at once, as earlier columns end further left.
        for (int column = std::min(gridX / pitchX, ScoreGrid::kColumns - 1); column >= 0;
             --column) {
            if (gridX >= column * pitchX + Px(kCellWidth)) {
                break;
            }
            for (int line = kLines - 1; line >= 0; --line) {
                const int index = column * kLines + line;
                if (CellRect(index).contains(point)) {
                    return {Kind::GridCell, index};
                }
            }
        }
    }
    for (int line = kLines - 1; line >= 0; --line) {
        if (PreviousNoteRect(line).contains(point)) {
            return {Kind::PreviousNote, line};
        }
    }
    for (int line = kLines - 1; line >= 0; --line) {
        if (KeySignatureRect(line).contains(point)) {
            return {Kind::KeySignature, line};
        }
    }
    for (int m = 0; m < kStaffLineCount; ++m) {
        if (y == StaffLineY(m) && x >= ViewX(kStaffLineLeft) && x <= ViewX(kStaffLineRight)) {
            return {Kind::Background, -1};
        }
    }
    // Between the staff lines the clef takes the mouse itself, and a release there emits nothing.
    if (ClefRect().contains(point)) {
        return {Kind::Inert, -1};
    }
    return {Kind::Background, -1};
}

void StaffView::mousePressEvent(QMouseEvent* event) {
    const Hit hit = HitTest(event->position().toPoint());
    // Only a button pressed while no other is held starts the capture. The left press is kept
    // apart from it, since left may go down second and over another element.
    if (event->buttons() == event->button()) {
        m_captured = true;
        m_capture = hit;
    }
    if (event->button() == Qt::LeftButton) {
        m_leftPressed = true;
        m_leftPress = hit;
    }
    event->accept();
}

void StaffView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const QPoint point = event->position().toPoint();
    // A grid cell gets its release even if the pointer has left it, but the two side columns need
    // a whole left click: pressed and released on the same element. A key-signature press dragged
    // away emits nothing.
    const Hit target = m_captured ? m_capture : HitTest(point);
    const bool clicked = event->button() == Qt::LeftButton && m_leftPressed &&
                         m_leftPress == target && HitTest(point) == target;
    if (event->button() == Qt::LeftButton) {
        m_leftPressed = false;
    }
    // buttons() no longer includes the released button, so the capture lasts until the last one is
    // up. This must precede the return below, or a button without a code could leave the capture
    // standing.
    if (event->buttons() == Qt::NoButton) {
        m_captured = false;
    }

    const int button = ButtonCode(event->button());
    if (button == 0) {
        return;
    }
    switch (target.kind) {
        case Kind::GridCell:
            emit cellReleased(target.index, button);
            break;
        case Kind::Background:
            emit backgroundReleased(button);
            break;
        case Kind::KeySignature:
            if (clicked) {
                emit keySignatureClicked(target.index);
            }
            break;
        case Kind::PreviousNote:
            if (clicked) {
                emit previousNoteClicked(target.index);
            }
            break;
        case Kind::Inert:
            break;
    }
}

void StaffView::mouseMoveEvent(QMouseEvent* event) {
    UpdateCursor(event->position().toPoint());
    event->accept();
}

void StaffView::UpdateCursor(QPoint point) {
    const Kind kind = HitTest(point).kind;
    const bool crossHair =
        kind == Kind::GridCell || kind == Kind::KeySignature || kind == Kind::PreviousNote;
    // m_crossHair mirrors the cursor last set, so the widget's cursor is touched only when the
    // pointer crosses between the two kinds of place.
    if (crossHair != m_crossHair) {
        m_crossHair = crossHair;
        if (crossHair) {
            setCursor(Qt::CrossCursor);
        } else {
            unsetCursor();
        }
    }
}

}  // namespace ob
