#include "assets/app_icon.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "assets/drawn_icon.h"

namespace ob {

void PaintAppIcon(QPainter& p, int size) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(size / 32.0, size / 32.0);

    // A warm tile with a soft rim.
    QPainterPath tile;
    tile.addRoundedRect(QRectF(1.0, 1.0, 30.0, 30.0), 7.0, 7.0);
    QLinearGradient warm(QPointF(0, 1), QPointF(0, 31));
    warm.setColorAt(0.0, QColor(255, 214, 92));
    warm.setColorAt(1.0, QColor(247, 142, 56));
    p.fillPath(tile, warm);
    p.strokePath(tile, QPen(QColor(196, 96, 24), 1.0));

    // Two staff lines behind the notes, as a hint of where notes live.
    p.setPen(QPen(QColor(255, 246, 214, 170), 0.9));
    p.drawLine(QPointF(4.0, 21.0), QPointF(28.0, 21.0));
    p.drawLine(QPointF(4.0, 25.5), QPointF(28.0, 25.5));

    const QColor ink(38, 42, 96);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const auto head = [&p](QPointF centre) {
        p.save();
        p.translate(centre);
        p.rotate(-24);
        p.drawEllipse(QPointF(0, 0), 3.9, 2.8);
        p.restore();
    };
    head({9.6, 23.0});
    head({21.6, 20.0});
    // Stems and a thick beam that rises to the right.
    p.drawRect(QRectF(11.9, 7.6, 1.9, 15.0));
    p.drawRect(QRectF(23.9, 5.0, 1.9, 14.6));
    QPainterPath beam(QPointF(11.9, 7.6));
    beam.lineTo(25.8, 5.0);
    beam.lineTo(25.8, 9.2);
    beam.lineTo(11.9, 11.8);
    beam.closeSubpath();
    p.drawPath(beam);

    // A small shine on each head makes the notes look friendly rather than flat.
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QPointF(8.3, 22.0), 1.2, 0.8);
    p.drawEllipse(QPointF(20.3, 19.0), 1.2, 0.8);
    p.restore();
}

QImage DrawAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    PaintAppIcon(p, size);
    p.end();
    return image;
}

QIcon AppIcon() {
    return DrawnIcon([](int size) { return DrawAppIcon(size); }, {16, 24, 32, 48, 64, 128, 256});
}

FileResult WriteAppIconPng(const QString& path, int size) {
    if (size <= 0) {
        return {QStringLiteral("アイコンの大きさ（%1）は1以上でなければなりません。").arg(size)};
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !DrawAppIcon(size).save(&buffer, "PNG")) {
        return {QStringLiteral("アイコンをPNGにできませんでした。")};
    }
    return WriteFileSafely(path, bytes);
}

}  // namespace ob
