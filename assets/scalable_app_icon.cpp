/*
 * Paints the application icon into an SVG document held in memory and passes the finished bytes to
 * the safe file writer; path stays untouched when painting cannot begin.
 */
#include "assets/scalable_app_icon.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

#include "assets/app_icon.h"

namespace ob {

FileResult WriteAppIconSvg(const QString& path) {
    constexpr int kCanvas = 256;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(kCanvas, kCanvas));
    svg.setViewBox(QRect(0, 0, kCanvas, kCanvas));
    svg.setTitle(QStringLiteral("Orfaビギナー"));
    QPainter p;
    if (!p.begin(&svg)) {
        return {QStringLiteral("アイコンをSVGにできませんでした。")};
    }
    PaintAppIcon(p, kCanvas);
    // Ending the painter completes the document in bytes, so it must precede the write.
    p.end();
    return WriteFileSafely(path, bytes);
}

}  // namespace ob
