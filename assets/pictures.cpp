#include "assets/pictures.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "assets/gif_writer.h"

namespace ob {
namespace {

// Notes are black; rests a deep blue and accidentals a deep red, so that at
// eleven pixels wide a beginner still tells the three kinds apart at a glance.
const QColor kNoteInk(0, 0, 0);
const QColor kRestInk(16, 54, 150);
const QColor kAccidentalInk(176, 20, 32);
const QColor kMarkInk(18, 132, 58);
const QColor kHintInk(214, 110, 0);
const QColor kHintFill(255, 226, 140);
const QColor kClefInk(0, 0, 0);
// The dialog surface the clef is shown on; its edge pixels are blended
// towards it because GIF transparency is all or nothing.
const QColor kClefSurface(239, 239, 239);

// Centred on a pixel corner, the dot keeps a full 2 x 2 block when the
// picture is scaled down to its shown size without smoothing.
constexpr QPointF kDot(10.0, 4.0);
constexpr double kDotRadius = 1.0;

constexpr std::array<int, 7> kLengths{1, 2, 4, 8, 16, 32, 64};

// Cell pictures are designed in shown pixels (11 x 7) and painted four times
// larger. No antialiasing: edge pixels would be off-white and show as a halo
// where a view turns white transparent; scaling down smooths them anyway.
class CellCanvas {
  public:
    CellCanvas() : m_image(kCellPictureSize, QImage::Format_RGB32), m_painter() {
        m_image.fill(Qt::white);
        m_painter.begin(&m_image);
        m_painter.setRenderHint(QPainter::Antialiasing, false);
        m_painter.scale(kCellScale, kCellScale);
        m_painter.setPen(Qt::NoPen);
    }
    QPainter& painter() { return m_painter; }
    void Fill(const QPainterPath& path, const QColor& colour) { m_painter.fillPath(path, colour); }
    void Stroke(const QPainterPath& path, double width, const QColor& colour,
                Qt::PenCapStyle cap = Qt::RoundCap) {
        m_painter.strokePath(path, QPen(colour, width, Qt::SolidLine, cap, Qt::RoundJoin));
    }
    QImage Take() {
        m_painter.end();
        return m_image;
    }

  private:
    QImage m_image;
    QPainter m_painter;
};

QPainterPath Ellipse(QPointF centre, double rx, double ry, double degrees) {
    QPainterPath path;
    path.addEllipse(QPointF(0, 0), rx, ry);
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(degrees);
    return t.map(path);
}

QPainterPath Disc(QPointF centre, double r) {
    QPainterPath path;
    path.addEllipse(centre, r, r);
    return path;
}

QPainterPath Line(QPointF from, QPointF to) {
    QPainterPath path(from);
    path.lineTo(to);
    return path;
}

int FlagCount(int length) {
    switch (length) {
        case 8:
            return 1;
        case 16:
            return 2;
        case 32:
            return 3;
        case 64:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

QImage DrawNote(int length, bool dotted) {
    CellCanvas canvas;
    const bool hollow = length <= 2;
    if (length == 1) {
        // No stem, so the head can sit on the cell's centre line.
        QPainterPath head = Ellipse({4.0, 3.5}, 3.1, 2.3, 0);
        head.addPath(Ellipse({4.0, 3.5}, 1.35, 1.1, 40));
        head.setFillRule(Qt::OddEvenFill);
        canvas.Fill(head, kNoteInk);
        if (dotted) {
            canvas.Fill(Disc(kDot, kDotRadius), kNoteInk);
        }
        return canvas.Take();
    }

    // The head sits half a pixel below the centre line to leave the stem
    // some height above it.
    const QPointF centre(3.1, 4.05);
    QPainterPath head = Ellipse(centre, 2.75, 1.9, -22);
    if (hollow) {
        head.addPath(Ellipse(centre, 1.75, 0.75, -30));
        head.setFillRule(Qt::OddEvenFill);
    }
    canvas.Fill(head, kNoteInk);

    // The stem stands on the head's right edge and reaches the cell's top.
    const double stemRight = 5.75;
    const double stemWidth = 1.0;
    canvas.Fill(
        [&] {
            QPainterPath p;
            p.addRect(QRectF(stemRight - stemWidth, 0.0, stemWidth, centre.y() - 0.2));
            return p;
        }(),
        kNoteInk);

    const int flags = FlagCount(length);
    const double pitch = flags <= 2 ? 2.0 : (flags == 3 ? 1.6 : 1.3);
    const double thick = flags <= 2 ? 1.1 : 0.8;
    const double reach = flags <= 2 ? 2.9 : 2.7;
    for (int f = 0; f < flags; ++f) {
        const double y = f * pitch;
        const double x = stemRight;
        QPainterPath flag(QPointF(x - 0.2, y));
        flag.cubicTo(x + 1.0, y + 0.3, x + reach - 0.4, y + 0.9, x + reach, y + 2.3);
        flag.cubicTo(x + reach - 0.7, y + 1.6, x + 1.0, y + thick + 0.3, x - 0.2, y + thick);
        flag.closeSubpath();
        canvas.Fill(flag, kNoteInk);
    }
    if (dotted) {
        canvas.Fill(Disc(kDot, kDotRadius), kNoteInk);
    }
    return canvas.Take();
}

QImage DrawRest(int length, bool dotted) {
    CellCanvas canvas;
    switch (length) {
        case 1:
        case 2: {
            // The whole rest hangs below its line, the half rest sits on it.
            const double lineY = length == 1 ? 2.2 : 4.8;
            QPainterPath bar;
            bar.addRect(QRectF(1.5, lineY - 0.5, 6.0, 1.0));
            bar.addRect(length == 1 ? QRectF(2.5, lineY, 4.0, 2.2)
                                    : QRectF(2.5, lineY - 2.7, 4.0, 2.2));
            bar.setFillRule(Qt::WindingFill);
            canvas.Fill(bar.simplified(), kRestInk);
            break;
        }
        case 4: {
            // Thin, thick, thin, then the hook: the quarter rest's zigzag.
            canvas.Stroke(Line({3.8, 0.3}, {5.8, 2.3}), 0.95, kRestInk);
            canvas.Stroke(Line({5.8, 2.3}, {4.1, 3.9}), 1.5, kRestInk);
            canvas.Stroke(Line({4.1, 3.9}, {6.0, 5.4}), 0.95, kRestInk);
            QPainterPath hook(QPointF(6.0, 5.4));
            hook.cubicTo(4.8, 4.7, 3.5, 5.5, 5.0, 6.8);
            canvas.Stroke(hook, 1.0, kRestInk);
            break;
        }
        default: {
            const int arms = FlagCount(length);
            const double pitch = arms == 1 ? 0.0 : (arms == 2 ? 2.2 : (arms == 3 ? 1.8 : 1.45));
            const double top = arms == 1 ? 1.0 : 0.8;
            const double bottom = 6.9;
            // The slanted spine runs from the top arm's end down to the left.
            const QPointF spineTop(7.0, top - 0.3);
            const QPointF spineFoot(4.3, bottom);
            canvas.Stroke(Line(spineTop, spineFoot), 1.0, kRestInk);
            const double slope = (spineFoot.x() - spineTop.x()) / (spineFoot.y() - spineTop.y());
            for (int a = 0; a < arms; ++a) {
                const double y = top + a * pitch;
                const double ex = spineTop.x() + (y - 0.3 - spineTop.y()) * slope;
                const double r = arms <= 2 ? 1.05 : 0.85;
                const QPointF blob(ex - 3.0, y + 0.25);
                canvas.Fill(Disc(blob, r), kRestInk);
                QPainterPath arm(QPointF(blob.x(), blob.y() + r * 0.6));
                arm.quadTo(ex - 1.0, y + 1.0, ex, y - 0.3);
                canvas.Stroke(arm, 0.9, kRestInk);
            }
            break;
        }
    }
    if (dotted) {
        canvas.Fill(Disc(kDot, kDotRadius), kRestInk);
    }
    return canvas.Take();
}

namespace {

QImage DrawCellMark(Mark mark) {
    CellCanvas canvas;
    switch (mark) {
        case Mark::Sharp: {
            QPainterPath v;
            v.addRect(QRectF(3.9, 0.6, 0.95, 6.4));
            v.addRect(QRectF(6.15, 0.0, 0.95, 6.4));
            canvas.Fill(v, kAccidentalInk);
            canvas.Stroke(Line({3.0, 2.8}, {8.0, 1.8}), 1.1, kAccidentalInk, Qt::FlatCap);
            canvas.Stroke(Line({3.0, 5.2}, {8.0, 4.2}), 1.1, kAccidentalInk, Qt::FlatCap);
            break;
        }
        case Mark::Flat: {
            QPainterPath stem;
            stem.addRect(QRectF(3.6, 0.0, 0.95, 7.0));
            canvas.Fill(stem, kAccidentalInk);
            QPainterPath bowl(QPointF(4.3, 4.1));
            bowl.cubicTo(5.6, 2.6, 7.9, 2.8, 7.2, 4.6);
            bowl.cubicTo(6.8, 5.6, 5.4, 6.3, 4.3, 6.9);
            canvas.Stroke(bowl, 1.0, kAccidentalInk);
            break;
        }
        case Mark::Natural: {
            QPainterPath v;
            v.addRect(QRectF(3.9, 0.0, 0.95, 5.3));
            v.addRect(QRectF(6.15, 1.7, 0.95, 5.3));
            canvas.Fill(v, kAccidentalInk);
            canvas.Stroke(Line({3.9, 2.6}, {7.1, 1.9}), 1.1, kAccidentalInk, Qt::FlatCap);
            canvas.Stroke(Line({3.9, 5.1}, {7.1, 4.4}), 1.1, kAccidentalInk, Qt::FlatCap);
            break;
        }
        case Mark::PreviousNote: {
            // An arrow pointing into the staff at the previous bar's last note.
            QPainterPath arrow(QPointF(2.0, 0.4));
            arrow.lineTo(9.4, 3.5);
            arrow.lineTo(2.0, 6.6);
            arrow.closeSubpath();
            canvas.Fill(arrow, kMarkInk);
            break;
        }
        case Mark::ChooseHint: {
            // Stacked down the column, the tinted cells make one bright strip
            // of empty arrows: "put the arrow on one of these lines".
            QPainterPath fill;
            fill.addRect(QRectF(0.0, 0.0, 11.0, 7.0));
            canvas.Fill(fill, kHintFill);
            QPainterPath arrow(QPointF(2.6, 1.2));
            arrow.lineTo(8.4, 3.5);
            arrow.lineTo(2.6, 5.8);
            arrow.closeSubpath();
            canvas.Stroke(arrow, 1.0, kHintInk);
            break;
        }
        default:
            break;
    }
    return canvas.Take();
}

// The clef is painted at eight times its size with antialiasing and reduced
// to its shown size by coverage: pixels mostly outside stay transparent, the
// rest are opaque ink blended towards the dialog surface.
class ClefCanvas {
  public:
    static constexpr int kOver = 8;
    ClefCanvas()
        : m_big(kClefPictureSize * kOver, QImage::Format_ARGB32_Premultiplied), m_painter() {
        m_big.fill(Qt::transparent);
        m_painter.begin(&m_big);
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        m_painter.scale(kOver, kOver);
        m_painter.setPen(Qt::NoPen);
    }
    void Fill(const QPainterPath& path) { m_painter.fillPath(path, Qt::black); }
    void Stroke(const QPainterPath& path, double width) {
        m_painter.strokePath(path,
                             QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    QImage Take() {
        m_painter.end();
        QImage out(kClefPictureSize, QImage::Format_ARGB32);
        for (int y = 0; y < out.height(); ++y) {
            for (int x = 0; x < out.width(); ++x) {
                int sum = 0;
                for (int dy = 0; dy < kOver; ++dy) {
                    const auto* line =
                        reinterpret_cast<const QRgb*>(m_big.constScanLine(y * kOver + dy));
                    for (int dx = 0; dx < kOver; ++dx) {
                        sum += qAlpha(line[x * kOver + dx]);
                    }
                }
                const double coverage = sum / (255.0 * kOver * kOver);
                if (coverage < 0.2) {
                    out.setPixel(x, y, qRgba(0, 0, 0, 0));
                    continue;
                }
                const auto mix = [coverage](int ink, int surface) {
                    return static_cast<int>(surface + (ink - surface) * coverage + 0.5);
                };
                out.setPixel(x, y,
                             qRgb(mix(kClefInk.red(), kClefSurface.red()),
                                  mix(kClefInk.green(), kClefSurface.green()),
                                  mix(kClefInk.blue(), kClefSurface.blue())));
            }
        }
        return out;
    }

  private:
    QImage m_big;
    QPainter m_painter;
};

// Staff lines cross the clef at y = 3, 15, 27, 39 and 51 and start at x = 17.
QImage DrawTrebleClef() {
    ClefCanvas canvas;
    // The spiral winds round the G line (y = 39); the stroke starts at its
    // centre, swings out over the staff's middle and climbs into the top loop.
    QPainterPath spiral(QPointF(15.0, 42.0));
    spiral.cubicTo(11.0, 42.5, 10.0, 36.0, 14.5, 34.5);
    spiral.cubicTo(19.5, 33.5, 22.0, 39.5, 19.0, 44.5);
    spiral.cubicTo(15.5, 49.5, 6.0, 48.0, 5.5, 40.5);
    spiral.cubicTo(5.0, 33.0, 11.5, 27.5, 16.0, 22.0);
    spiral.cubicTo(20.5, 16.5, 21.5, 9.0, 19.5, 3.5);
    spiral.cubicTo(18.0, -0.5, 13.0, 2.5, 12.5, 9.5);
    spiral.cubicTo(12.2, 14.0, 13.5, 30.0, 15.5, 40.0);
    spiral.cubicTo(16.5, 45.5, 17.5, 49.0, 16.5, 51.5);
    spiral.cubicTo(15.5, 54.0, 11.5, 54.5, 10.5, 52.0);
    canvas.Stroke(spiral, 2.0);
    canvas.Fill(Disc({11.8, 51.0}, 2.4));
    return canvas.Take();
}

QImage DrawBassClef() {
    ClefCanvas canvas;
    // The head sits on the F line (y = 15); the two dots frame that line.
    canvas.Fill(Disc({6.8, 15.5}, 3.0));
    QPainterPath body(QPointF(4.5, 13.0));
    body.cubicTo(6.0, 7.0, 18.0, 5.5, 20.0, 14.0);
    body.cubicTo(21.5, 22.0, 15.0, 32.0, 4.0, 38.0);
    body.cubicTo(12.5, 30.0, 17.5, 22.0, 16.5, 14.5);
    body.cubicTo(15.5, 8.5, 9.0, 9.0, 7.5, 12.5);
    body.closeSubpath();
    canvas.Fill(body);
    canvas.Fill(Disc({24.5, 9.5}, 1.7));
    canvas.Fill(Disc({24.5, 20.5}, 1.7));
    return canvas.Take();
}

struct Entry {
    QString relativePath;
    std::function<QImage()> draw;
};

QString LengthFileName(int length, bool dotted) {
    return QString::number(length) + (dotted ? QStringLiteral("5") : QString()) +
           QStringLiteral(".bmp");
}

const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> list;
        for (const auto& [folder, draw] :
             {std::pair{u"\\onpu\\", &DrawNote}, std::pair{u"\\kyufu\\", &DrawRest}}) {
            for (const int length : kLengths) {
                for (const bool dotted : {false, true}) {
                    list.push_back(
                        {QString::fromUtf16(folder) + LengthFileName(length, dotted),
                         [draw = draw, length, dotted] { return draw(length, dotted); }});
                }
            }
        }
        for (const auto& [path, mark] : {
                 std::pair{u"\\mark\\ｼｬｰﾌﾟ.bmp", Mark::Sharp},
                 std::pair{u"\\mark\\ﾌﾗｯﾄ.bmp", Mark::Flat},
                 std::pair{u"\\mark\\ﾅﾁｭﾗﾙ.bmp", Mark::Natural},
                 std::pair{u"\\mark\\ss.bmp", Mark::PreviousNote},
                 std::pair{u"\\mark\\bb.bmp", Mark::ChooseHint},
                 std::pair{u"\\mark\\toon.gif", Mark::TrebleClef},
                 std::pair{u"\\mark\\heon.gif", Mark::BassClef},
             }) {
            list.push_back({QString::fromUtf16(path), [mark = mark] { return DrawMark(mark); }});
        }
        return list;
    }();
    return entries;
}

}  // namespace

QImage DrawMark(Mark mark) {
    switch (mark) {
        case Mark::TrebleClef:
            return DrawTrebleClef();
        case Mark::BassClef:
            return DrawBassClef();
        default:
            return DrawCellMark(mark);
    }
}

QStringList PictureRelativePaths() {
    QStringList paths;
    for (const Entry& e : Entries()) {
        paths.append(e.relativePath);
    }
    return paths;
}

QImage DrawPicture(QStringView relativePath) {
    for (const Entry& e : Entries()) {
        if (e.relativePath == relativePath) {
            return e.draw();
        }
    }
    return {};
}

namespace {

FileResult WriteBmp(const QImage& image, const QString& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) ||
        !image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP")) {
        return {QStringLiteral("「%1」の画像をBMPにできませんでした。")
                    .arg(QDir::toNativeSeparators(path))};
    }
    return WriteFileSafely(path, bytes);
}

}  // namespace

FileResult WritePictures(const QString& folder) {
    QDir root(folder);
    for (const char* sub : {"onpu", "kyufu", "mark"}) {
        if (!root.mkpath(QString::fromLatin1(sub))) {
            return {QStringLiteral("フォルダー「%1」を作れません。")
                        .arg(QDir::toNativeSeparators(root.filePath(QString::fromLatin1(sub))))};
        }
    }
    for (const Entry& e : Entries()) {
        QString relative = e.relativePath;
        relative.replace(u'\\', u'/');
        const QString path = folder + relative;
        const QImage image = e.draw();
        const FileResult written = relative.endsWith(QStringLiteral(".gif"))
                                       ? WriteGif(image, path)
                                       : WriteBmp(image, path);
        if (!written.ok()) {
            return written;
        }
    }
    return {};
}

}  // namespace ob
