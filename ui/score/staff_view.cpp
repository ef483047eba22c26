#include "ui/score/staff_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>

#include "kit/paper_colours.h"
#include "kit/twips.h"
#include "ui/score/mouse_buttons.h"
#include "ui/score/picture_cache.h"
#include "ui/score/score_editor.h"
#include "ui/score/staff_accessible.h"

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

// The keyboard cursor: a frame round its place, wide enough to show round the
// small cells on any screen, in a blue that stands apart from the black ink.
constexpr int kCursorFrameWidth = 2;
constexpr QColor kCursorColour{0, 84, 200};

QRect CursorFrame(const QRect& place) {
    return place.adjusted(-kCursorFrameWidth, -kCursorFrameWidth, kCursorFrameWidth,
                          kCursorFrameWidth);
}

}  // namespace

StaffView::StaffView(const ScoreEditor& model, PictureCache& pictures, QWidget* parent)
    : QWidget(parent), m_model(model), m_pictures(pictures) {
    InstallStaffAccessibility();
    m_clefPainted = clefRect();
    setMouseTracking(true);
    // Out of the Tab order, which stays as designed: a click or the window's
    // key gives the staff the focus, Escape hands it back.
    setFocusPolicy(Qt::ClickFocus);
    // The paper covers the whole view; the window's background never shows.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now == this && old != nullptr && old != this) {
            m_focusBefore = old;
        }
    });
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

QRect StaffView::clefRect() const {
    const QString picture = clefPicture();
    const QPixmap clef = picture.isEmpty() ? QPixmap() : m_pictures.picture(picture);
    if (clef.isNull()) {
        return ViewRect(kClefLeft, kClefTop, kClefWidth, kClefHeight);
    }
    return QRect(QPoint(ViewX(kClefLeft), ViewY(kClefTop)), clef.deviceIndependentSize().toSize());
}

QRect StaffView::PlaceRect(int column, int line) {
    switch (column) {
        case StaffCursor::kKeySignatureColumn:
            return KeySignatureRect(line);
        case StaffCursor::kPreviousNoteColumn:
            return PreviousNoteRect(line);
        default:
            return CellRect(column * kLines + line);
    }
}

QString StaffView::cellPicture(int index) const {
    return m_model.cellPicture(index);
}
QString StaffView::keySignaturePicture(int line) const {
    return m_model.keySignaturePicture(line);
}
QString StaffView::previousNotePicture(int line) const {
    return m_model.previousNotePicture(line);
}
QString StaffView::clefPicture() const {
    return m_model.clefPicture();
}

void StaffView::CellChanged(int index) {
    update(CellRect(index));
    AnnouncePlaceChanged(*this, index / kLines, index % kLines);
}
void StaffView::KeySignatureChanged(int line) {
    update(KeySignatureRect(line));
    AnnouncePlaceChanged(*this, StaffCursor::kKeySignatureColumn, line);
}
void StaffView::PreviousNoteChanged(int line) {
    update(PreviousNoteRect(line));
    AnnouncePlaceChanged(*this, StaffCursor::kPreviousNoteColumn, line);
}

void StaffView::ClefChanged() {
    const QRect now = clefRect();
    update(m_clefPainted.united(now));
    m_clefPainted = now;
}

void StaffView::PaintCell(QPainter& painter, const QRect& rect, const QString& picture) {
    if (picture.isEmpty()) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize deviceSize(qRound(rect.width() * ratio), qRound(rect.height() * ratio));
    const QPixmap pixmap = m_pictures.scaled(picture, deviceSize);
    if (!pixmap.isNull()) {
        painter.drawPixmap(rect, pixmap);
    }
}

void StaffView::paintEvent(QPaintEvent* event) {
    const QRect dirty = event->rect();
    QPainter painter(this);
    painter.fillRect(dirty, kPaperColour);

    // From the bottom of the stack up: separators, clef, staff and guide
    // lines, key-signature column, previous-note column, the first bar line,
    // the grid, the other bar lines.
    // On the paper the separators take the guide lines' grey: the design's
    // white would vanish into it.
    painter.setPen(kGuideLineColour);
    for (const int x : kSeparatorX) {
        painter.drawLine(ViewX(x), ViewY(kSeparatorTop), ViewX(x), ViewY(kSeparatorBottom));
    }

    if (const QString clefPicture = this->clefPicture(); !clefPicture.isEmpty()) {
        const QRect clef = clefRect();
        if (clef.intersects(dirty)) {
            painter.drawPixmap(clef.topLeft(), m_pictures.picture(clefPicture));
        }
    }

    for (int m = 0; m < kStaffLineCount; ++m) {
        painter.setPen(IsStaffLine(m) ? kInkColour : kGuideLineColour);
        const int y = StaffLineY(m);
        painter.drawLine(ViewX(kStaffLineLeft), y, ViewX(kStaffLineRight), y);
    }

    for (int line = 0; line < kLines; ++line) {
        const QRect rect = KeySignatureRect(line);
        if (rect.intersects(dirty)) {
            PaintCell(painter, rect, m_model.keySignaturePicture(line));
        }
    }
    for (int line = 0; line < kLines; ++line) {
        const QRect rect = PreviousNoteRect(line);
        if (!rect.intersects(dirty)) {
            continue;
        }
        if (line == kFramedLineLow || line == kFramedLineHigh) {
            painter.setPen(kInkColour);
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            PaintCell(painter, rect.adjusted(1, 1, -1, -1), m_model.previousNotePicture(line));
        } else {
            PaintCell(painter, rect, m_model.previousNotePicture(line));
        }
    }

    painter.setPen(kInkColour);
    painter.drawLine(BarLineX(0), ViewY(kBarLineTop), BarLineX(0), ViewY(kBarLineBottom));

    const ScoreGrid& grid = m_model.grid();
    for (int index = 0; index < kCells; ++index) {
        if (grid.CellState[index] == 0) {
            continue;
        }
        const QRect rect = CellRect(index);
        if (rect.intersects(dirty)) {
            PaintCell(painter, rect, m_model.cellPicture(index));
        }
    }

    painter.setPen(kInkColour);
    for (int bar = 1; bar < kBarLineCount; ++bar) {
        painter.drawLine(BarLineX(bar), ViewY(kBarLineTop), BarLineX(bar), ViewY(kBarLineBottom));
    }

    if (hasFocus()) {
        const QRect place = PlaceRect(m_cursor.column(), m_cursor.line());
        for (const QRect& part : QRegion(CursorFrame(place)).subtracted(QRegion(place))) {
            painter.fillRect(part, kCursorColour);
        }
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
    if (clefRect().contains(point)) {
        return {Kind::Inert, -1};
    }
    return {Kind::Background, -1};
}

void StaffView::mousePressEvent(QMouseEvent* event) {
    const Hit hit = HitTest(event->position().toPoint());
    switch (hit.kind) {
        case Kind::GridCell:
            MoveCursorTo(hit.index / kLines, hit.index % kLines);
            break;
        case Kind::KeySignature:
            MoveCursorTo(StaffCursor::kKeySignatureColumn, hit.index);
            break;
        case Kind::PreviousNote:
            MoveCursorTo(StaffCursor::kPreviousNoteColumn, hit.index);
            break;
        case Kind::Background:
        case Kind::Inert:
            break;
    }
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

void StaffView::keyPressEvent(QKeyEvent* event) {
    switch (StaffKeyActionOf(event->key(), event->modifiers())) {
        case StaffKeyAction::Move: {
            StaffCursor next = m_cursor;
            next.Move(Qt::Key(event->key()));
            MoveCursorTo(next.column(), next.line());
            break;
        }
        case StaffKeyAction::LeftClick:
            ClickAtCursor(ButtonCode(Qt::LeftButton));
            break;
        case StaffKeyAction::RightClick:
            ClickAtCursor(ButtonCode(Qt::RightButton));
            break;
        case StaffKeyAction::Empty:
            // A release on a filled cell empties it; on an empty one it would fill it.
            if (m_cursor.onGrid() && m_model.grid().CellState[m_cursor.cellIndex()] != 0) {
                ClickAtCursor(ButtonCode(Qt::LeftButton));
            }
            break;
        case StaffKeyAction::Leave:
            ReturnFocus();
            break;
        case StaffKeyAction::None:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

// A release on a grid cell with either button, a left click on the two columns
// at its left: exactly what the mouse raises there.
void StaffView::ClickAtCursor(int button) {
    const int line = m_cursor.line();
    switch (m_cursor.column()) {
        case StaffCursor::kKeySignatureColumn:
            if (button == ButtonCode(Qt::LeftButton)) {
                emit keySignatureClicked(line);
            }
            break;
        case StaffCursor::kPreviousNoteColumn:
            if (button == ButtonCode(Qt::LeftButton)) {
                emit previousNoteClicked(line);
            }
            break;
        default:
            emit cellReleased(m_cursor.cellIndex(), button);
            break;
    }
}

void StaffView::MoveCursorTo(int column, int line) {
    update(CursorFrame(PlaceRect(m_cursor.column(), m_cursor.line())));
    m_cursor.MoveTo(column, line);
    update(CursorFrame(PlaceRect(m_cursor.column(), m_cursor.line())));
    AnnounceCursor();
}

void StaffView::AnnounceCursor() {
    if (hasFocus()) {
        AnnounceCursorPlace(*this);
    }
}

void StaffView::ReturnFocus() {
    QWidget* before = m_focusBefore;
    if (before != nullptr && before->window() == window() && before->isVisible() &&
        before->isEnabled()) {
        before->setFocus(Qt::OtherFocusReason);
    } else {
        focusNextChild();
    }
}

void StaffView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update(CursorFrame(PlaceRect(m_cursor.column(), m_cursor.line())));
    // A press moves the cursor to its place and announces it there. Qt tells
    // of the staff's own focus once this handler is done; the cell comes after.
    if (event->reason() != Qt::MouseFocusReason) {
        QMetaObject::invokeMethod(this, &StaffView::AnnounceCursor, Qt::QueuedConnection);
    }
}

void StaffView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update(CursorFrame(PlaceRect(m_cursor.column(), m_cursor.line())));
}

}  // namespace ob
