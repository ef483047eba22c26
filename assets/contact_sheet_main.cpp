// A design aid, not part of the application: renders every picture of a
// generated application folder enlarged, and a piece of the score window at
// the shown size, the way the staff view stretches the cells.
//   ob_asset_sheet APP_FOLDER OUT.png
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdio>

#include "assets/app_icon.h"
#include "assets/pictures.h"

namespace {

// The relative paths begin with a backslash, so the folder is joined without a separator. A file
// that cannot be read gives a null image, which the sheet labels as missing.
QImage Load(const QString& folder, const QString& relative) {
    QString r = relative;
    r.replace(u'\\', u'/');
    return QImage(folder + r);
}

// What a staff view that keys out white would draw.
QImage KeyOutWhite(const QImage& in) {
    // ARGB32 lets each pixel be read as one QRgb. The mask leaves alpha out of the comparison, and
    // writing 0 makes the pixel fully transparent. A null image has height 0 and passes through
    // untouched.
    QImage out = in.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if ((line[x] & 0xFFFFFFu) == 0xFFFFFFu) {
                line[x] = 0;
            }
        }
    }
    return out;
}

// One picture on the staff: column counts steps of 10 pixels from x = 47, and line is a row for
// lineY. For example {5, 12} lands at x = 97, y = 107.
struct Placed {
    int column;
    int line;
    QString path;
};

// A piece of the score window in its own pixels (15 twips each); the hint
// variant has the bass clef and the hint column.
void PaintScore(QPainter& p, const QString& folder, bool hint) {
    p.fillRect(QRect(0, 0, 400, 200), QColor(239, 239, 239));
    const auto cell = [&](int x, int y, const QString& rel) {
        // The target rectangle stretches a picture of any size to 11 x 7; the painter's render
        // hint decides whether that is smooth or nearest.
        p.drawImage(QRect(x, y, 11, 7), KeyOutWhite(Load(folder, rel)));
    };
    const QImage clef = Load(
        folder, hint ? QStringLiteral("\\mark\\heon.gif") : QStringLiteral("\\mark\\toon.gif"));
    p.drawImage(QPoint(0, 95), clef);
    for (int m = 0; m <= 10; ++m) {
        const bool staff = m >= 3 && m <= 7;
        p.setPen(staff ? QColor(0, 0, 0) : QColor(224, 224, 224));
        // This is 182 - 12 * m: the black lines m = 3 to 7 run from y = 146 up to y = 98, the same
        // span as the vertical lines below.
        const int y = (2730 - 180 * m) / 15;
        p.drawLine(17, y, 400, y);
    }
    const char* lengths[] = {"1", "2", "4", "8", "16", "32", "64"};
    for (int j = 0; j < 7; ++j) {
        cell(126 + 40 * j, 2,
             QStringLiteral("\\onpu\\") + QString::fromLatin1(lengths[j]) + QStringLiteral(".bmp"));
    }
    // Gives the top of a cell, 179 - 6 * r, so a row is half a line spacing. With 3 pixels added
    // for the middle of the 7-pixel cell, row 20 is centred on y = 62, the line m = 10; even rows
    // sit on lines and odd rows between them.
    const auto lineY = [](int r) { return (885 + 90 * (20 - r)) / 15; };
    cell(27, lineY(10), QString::fromUtf16(u"\\mark\\ｼｬｰﾌﾟ.bmp"));
    cell(27, lineY(13), QString::fromUtf16(u"\\mark\\ﾌﾗｯﾄ.bmp"));
    p.setPen(QColor(160, 160, 160));
    p.drawRect(QRect(37, lineY(4), 10, 6));
    p.drawRect(QRect(37, lineY(16), 10, 6));
    for (int r = 0; r <= 20; ++r) {
        if (hint) {
            cell(37, lineY(r), QStringLiteral("\\mark\\bb.bmp"));
        } else if (r == 8) {
            cell(37, lineY(r), QStringLiteral("\\mark\\ss.bmp"));
        }
    }
    p.setPen(Qt::black);
    p.drawLine(47, 98, 47, 146);
    const Placed placed[] = {
        {0, 6, "\\onpu\\4.bmp"},      {1, 8, "\\onpu\\8.bmp"},       {2, 9, "\\onpu\\85.bmp"},
        {3, 10, "\\onpu\\16.bmp"},    {4, 11, "\\onpu\\165.bmp"},    {5, 12, "\\onpu\\32.bmp"},
        {6, 13, "\\onpu\\64.bmp"},    {7, 9, "\\onpu\\645.bmp"},     {8, 7, "\\onpu\\2.bmp"},
        {9, 7, "\\onpu\\25.bmp"},     {10, 8, "\\onpu\\1.bmp"},      {11, 10, "\\onpu\\15.bmp"},
        {12, 10, "\\onpu\\45.bmp"},   {13, 10, "\\onpu\\325.bmp"},   {16, 10, "\\kyufu\\1.bmp"},
        {17, 10, "\\kyufu\\2.bmp"},   {18, 10, "\\kyufu\\4.bmp"},    {19, 10, "\\kyufu\\45.bmp"},
        {20, 10, "\\kyufu\\8.bmp"},   {21, 10, "\\kyufu\\85.bmp"},   {22, 10, "\\kyufu\\16.bmp"},
        {23, 10, "\\kyufu\\32.bmp"},  {24, 10, "\\kyufu\\64.bmp"},   {25, 10, "\\kyufu\\15.bmp"},
        {26, 10, "\\kyufu\\25.bmp"},  {27, 11, "\\mark\\ｼｬｰﾌﾟ.bmp"}, {28, 11, "\\onpu\\4.bmp"},
        {29, 12, "\\mark\\ﾌﾗｯﾄ.bmp"}, {30, 12, "\\onpu\\8.bmp"},     {31, 9, "\\mark\\ﾅﾁｭﾗﾙ.bmp"},
        {32, 9, "\\onpu\\4.bmp"},     {33, 3, "\\onpu\\4.bmp"},      {34, 4, "\\onpu\\4.bmp"},
        {35, 16, "\\onpu\\4.bmp"},
    };
    for (const Placed& c : placed) {
        // Cells are 11 wide but 10 apart, so neighbours share a pixel column. Because white is
        // keyed out, a cell does not blank the edge of the one before it.
        cell(47 + 10 * c.column, lineY(c.line), c.path);
    }
    p.setPen(Qt::black);
    // Vertical lines at the left edge of columns 16 and 32.
    p.drawLine(47 + 160, 98, 47 + 160, 146);
    p.drawLine(47 + 320, 98, 47 + 320, 146);
}

// The painter's scale lets PaintScore keep its 400 x 200 units at any size. Its first fill covers
// the whole image, which starts uninitialised.
QImage Score(const QString& folder, int scale, bool smooth, bool hint) {
    QImage img(400 * scale, 200 * scale, QImage::Format_RGB32);
    QPainter p(&img);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    PaintScore(p, folder, hint);
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: ob_asset_sheet APP_FOLDER OUT.png\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QStringList paths = ob::PictureRelativePaths();

    const int zoom = 2;  // cell pictures: 88 x 56 on the sheet
    const int colW = 150;
    const int rowH = 100;
    const int sheetW = 7 * colW;
    const int enlargedH = 6 * rowH;
    const int scoreH = 200 * 3 + 200 * 2 * 2 + 40 * 4;
    // With these numbers sheetW is 1050, so the width becomes 1300; the height is 600 + 1560 =
    // 2160.
    QImage sheet(sheetW * 2 > 1300 ? 1300 : sheetW, enlargedH + scoreH, QImage::Format_RGB32);
    sheet.fill(QColor(200, 200, 205));
    QPainter p(&sheet);
    QFont font;
    font.setPixelSize(11);
    p.setFont(font);
    int index = 0;
    for (const QString& rel : paths) {
        const QImage img = Load(folder, rel);
        // Seven columns by six rows give 42 places. The icon samples below take the last one,
        // index 41, so up to 41 pictures fit without running into them.
        const int col = index % 7;
        const int row = index / 7;
        const QPoint at(col * colW + 8, row * rowH + 8);
        if (rel.endsWith(QStringLiteral(".gif"))) {
            // The window's grey goes underneath so that transparent parts show as they would
            // there; the second copy is 1.5 times as large.
            p.fillRect(QRect(at, img.size()), QColor(239, 239, 239));
            p.drawImage(at, img);
            p.drawImage(QRect(at + QPoint(34, 0), img.size() * 1.5), img);
        } else {
            p.drawImage(QRect(at, img.size() * zoom), img);
            // Beside the enlarged picture stand the cell at its shown size, scaled by nearest
            // neighbour, and a smooth one at twice that size.
            p.drawImage(QPoint(at.x() + 96, at.y()), img.scaled(11, 7));
            p.drawImage(QPoint(at.x() + 96, at.y() + 12),
                        img.scaled(22, 14, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
        p.setPen(Qt::black);
        p.drawText(at + QPoint(0, 86),
                   rel + (img.isNull() ? QStringLiteral(" MISSING") : QString()));
        ++index;
    }
    const QPoint iconAt(6 * colW + 8, 5 * rowH + 8);
    p.drawImage(iconAt, ob::DrawAppIcon(32));
    p.drawImage(iconAt + QPoint(40, 0), ob::DrawAppIcon(16));
    p.drawImage(iconAt + QPoint(60, 0), ob::DrawAppIcon(64).scaled(64, 64));

    int y = enlargedH;
    const QImage nearest1 = Score(folder, 1, false, false);
    p.drawText(QPoint(8, y + 14), QStringLiteral("1x nearest, shown 3x"));
    p.drawImage(QRect(0, y + 20, 1200, 600), nearest1.copy(0, 0, 400, 200));
    y += 620;
    p.drawText(QPoint(8, y + 14),
               QStringLiteral("2x smooth (left) / 1x smooth real size, hint column (right)"));
    const QImage smooth2 = Score(folder, 2, true, false);
    // Cuts the top 100 of 400 pixels, which is 50 units. The 1x copy on the right starts at 50
    // too, so both show the same part of the score.
    p.drawImage(QPoint(0, y + 20), smooth2.copy(0, 100, 800, 300));
    p.drawImage(QPoint(820, y + 20), Score(folder, 1, true, true).copy(0, 50, 400, 150));
    p.drawImage(QPoint(820, y + 180), Score(folder, 1, false, false).copy(0, 0, 400, 200));
    p.end();
    // The format follows the suffix of the output name. A failed save exits with 1, wrong
    // arguments with 2.
    return sheet.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
