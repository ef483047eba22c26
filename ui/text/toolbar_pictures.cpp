/*
 * Paints the small toolbar pictures as vector shapes, so no image files are read here.
 * DrawToolbarPicture matches the key, prepares a transparent canvas and hands its painter to the
 * matching helper. The helpers paint from back to front, later shapes covering earlier ones, and
 * leave their last pen and brush set on the painter. DrawNewLine stands apart: it makes a larger
 * canvas of its own and shrinks it. ToolbarIcon wraps the whole path in a callback that DrawnIcon
 * receives.
 */
#include "ui/text/toolbar_pictures.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>

#include "assets/drawn_icon.h"

namespace ob {

namespace {

// The helpers' coordinates are written for a 16-unit grid and don't follow this value; only
// DrawNewLine scales its result to it.
constexpr int kSize = 16;

// The fill is needed because a new QImage starts with uninitialised pixels.
QImage Blank(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

const QColor kOutline(40, 40, 40);

void DrawOpen(QPainter& p) {
    // The folder's back and tab.
    p.setPen(QPen(QColor(120, 90, 0), 1));
    p.setBrush(QColor(230, 190, 60));
    // Corners lie on half units so that a 1-wide pen fills whole pixels: an edge at x = 1.5 covers
    // 1.0 to 2.0 and stays sharp under antialiasing.
    p.drawPolygon(
        QPolygonF({{1.5, 4.5}, {5.5, 4.5}, {6.5, 5.5}, {11.5, 5.5}, {11.5, 14.5}, {1.5, 14.5}}));
    // Its front, tilted open.
    p.setBrush(QColor(250, 220, 110));
    p.drawPolygon(QPolygonF({{3.5, 8.5}, {14.5, 8.5}, {11.5, 14.5}, {1.5, 14.5}}));
    // The arrow leaving it.
    QPainterPath arrow;
    arrow.moveTo(7.5, 7.0);
    arrow.quadTo(8.5, 2.0, 12.5, 2.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 120, 40), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(arrow);
    // With the pen left on, the 1.6-wide stroke would also outline the arrowhead and fatten it.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 120, 40));
    p.drawPolygon(QPolygonF({{15.5, 2.5}, {11.5, 0.0}, {11.5, 5.0}}));
}

void DrawSave(QPainter& p) {
    p.setPen(QPen(QColor(10, 20, 60), 1));
    p.setBrush(QColor(40, 60, 150));
    p.drawPolygon(QPolygonF({{1.5, 1.5}, {13.5, 1.5}, {14.5, 2.5}, {14.5, 14.5}, {1.5, 14.5}}));
    // The metal shutter with its window.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(QRectF(4, 2, 8, 5));
    // The body colour again, so this rectangle looks like a hole in the shutter.
    p.setBrush(QColor(40, 60, 150));
    p.drawRect(QRectF(9, 3, 2, 3));
    // The label.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 9, 10, 5));
    p.setPen(QPen(QColor(150, 150, 170), 1));
    p.drawLine(QPointF(4, 11.5), QPointF(12, 11.5));
}

void DrawCut(QPainter& p) {
    // Blades crossing above the handles.
    p.setPen(QPen(QColor(90, 90, 100), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.5, 1.0), QPointF(10.0, 10.0));
    p.drawLine(QPointF(10.5, 1.0), QPointF(6.0, 10.0));
    p.setPen(Qt::NoPen);
    p.setBrush(kOutline);
    // The blades cross at (8, 6); this dot spans y 5.5 to 7.5 and covers the crossing.
    p.drawEllipse(QPointF(8.0, 6.5), 1.0, 1.0);
    // Handle rings.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(180, 20, 20), 1.6));
    p.drawEllipse(QPointF(4.5, 12.5), 2.6, 2.6);
    p.drawEllipse(QPointF(11.5, 12.5), 2.6, 2.6);
}

void DrawPage(QPainter& p, QRectF page) {
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::white);
    p.drawRect(page);
    p.setPen(QPen(QColor(110, 110, 160), 1));
    // Text lines, 2 apart, stopping short of the bottom edge. A page from 1.5 to 11.5 gets lines
    // at 4, 6, 8 and 10; one from 6.5 to 14.5 gets 9, 11 and 13.
    for (double y = page.top() + 2.5; y < page.bottom() - 1; y += 2) {
        p.drawLine(QPointF(page.left() + 2, y), QPointF(page.right() - 2, y));
    }
}

void DrawCopy(QPainter& p) {
    DrawPage(p, QRectF(1.5, 1.5, 8, 10));
    // Must come second: its white fill hides the corner of the first page that it overlaps.
    DrawPage(p, QRectF(6.5, 4.5, 8, 10));
}

void DrawPaste(QPainter& p) {
    // The board and its clip.
    p.setPen(QPen(QColor(90, 50, 10), 1));
    p.setBrush(QColor(170, 110, 50));
    p.drawRect(QRectF(1.5, 2.5, 10, 12));
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(QRectF(4.5, 1.5, 4, 3));
    DrawPage(p, QRectF(6.5, 6.5, 8, 8));
}

void DrawUndo(QPainter& p) {
    QPainterPath bend;
    bend.moveTo(13.0, 13.0);
    // The curve ends inside the arrowhead drawn below, which hides its round cap.
    bend.cubicTo(15.5, 7.0, 11.0, 4.5, 5.5, 6.0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(20, 60, 160), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(bend);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 60, 160));
    p.drawPolygon(QPolygonF({{1.0, 6.5}, {6.5, 1.5}, {7.0, 10.5}}));
}

// Drawn at 32 x 32, shown at 16 x 16.
QImage DrawNewLine() {
    QImage big = Blank(32);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor navy(0, 0, 128);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    font.setBold(true);
    font.setStretch(QFont::Condensed);
    p.setFont(font);
    p.setPen(navy);
    p.drawText(QRectF(0, 0, 32, 15), Qt::AlignCenter, QStringLiteral("NEW"));
    // The return arrow: down on the right, then back to the left.
    p.setPen(QPen(navy, 3.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{27.0, 16.0}, {27.0, 25.0}, {11.0, 25.0}}));
    p.setPen(Qt::NoPen);
    p.setBrush(navy);
    p.drawPolygon(QPolygonF({{3.0, 25.0}, {12.0, 19.0}, {12.0, 31.0}}));
    p.end();
    // Halving each side blends the pixels smoothly, so the 3.0-wide arrow shaft ends up 1.5 wide.
    return big.scaled(kSize, kSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

QImage DrawToolbarPicture(QStringView key) {
    // Handled before the shared canvas is made, since this picture brings its own. Key comparison
    // is case-sensitive.
    if (key == u"新行") {
        return DrawNewLine();
    }
    QImage image = Blank(kSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (key == u"Open") {
        DrawOpen(p);
    } else if (key == u"Save") {
        DrawSave(p);
    } else if (key == u"Cut") {
        DrawCut(p);
    } else if (key == u"Copy") {
        DrawCopy(p);
    } else if (key == u"Paste") {
        DrawPaste(p);
    } else if (key == u"Undo") {
        DrawUndo(p);
    }
    // Ends painting before the image is handed out, while the painter would otherwise still be
    // active on it.
    p.end();
    return image;
}

QIcon ToolbarIcon(QStringView key) {
    // The key is copied into a QString because a QStringView doesn't own its characters, and the
    // callback may run after the caller's string is gone. The callback ignores its int argument.
    return DrawnIcon([name = key.toString()](int) { return DrawToolbarPicture(name); }, {kSize});
}

}  // namespace ob
