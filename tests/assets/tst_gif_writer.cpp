/*
 * Round-trips images through the GIF encoder: each is built in memory, encoded, decoded by Qt's
 * own GIF reader and compared with the source. Up to 255 colours must come back exactly, with
 * alpha reduced to fully transparent or fully opaque; beyond that only closeness is asked. The
 * file writer must also report failures. Images come from fixed formulas or seeded noise, so each
 * run sees the same data.
 */
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "assets/gif_writer.h"

namespace {

// Pixels with alpha below 128 must come back transparent; all others exactly.
QString FirstMismatch(const QImage& source, const QImage& decoded) {
    // An empty result means a match; otherwise the text names the first difference in row order.
    // Sizes must agree first, because the loop reads both images at the source's coordinates.
    if (decoded.size() != source.size()) {
        return QStringLiteral("size %1x%2").arg(decoded.width()).arg(decoded.height());
    }
    const QImage src = source.convertToFormat(QImage::Format_ARGB32);
    const QImage got = decoded.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        for (int x = 0; x < src.width(); ++x) {
            const QRgb s = src.pixel(x, y);
            const QRgb g = got.pixel(x, y);
            // A source pixel 0x800A141E must come back as 0xFF0A141E. Below alpha 128 only the
            // decoded alpha counts, whatever colour lies under it.
            const bool ok = qAlpha(s) < 128 ? qAlpha(g) == 0 : g == (s | 0xFF000000u);
            if (!ok) {
                return QStringLiteral("pixel %1,%2: %3 became %4")
                    .arg(x)
                    .arg(y)
                    .arg(s, 8, 16, QLatin1Char('0'))
                    .arg(g, 8, 16, QLatin1Char('0'));
            }
        }
    }
    return {};
}

QImage Filled(int w, int h, QRgb c) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// n distinct opaque colours in random places, the rest transparent: random
// runs defeat LZW, so large images exhaust the code table many times over.
QImage Noise(int w, int h, int colours, bool withTransparent, quint32 seed) {
    QRandomGenerator rng(seed);
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // With transparency, bounded(colours + 1) can also yield `colours` itself, which marks
            // the transparent pixel; without it that value cannot occur. Red equals pick, so the
            // colours stay distinct while `colours` is at most 256.
            const int pick = static_cast<int>(rng.bounded(colours + (withTransparent ? 1 : 0)));
            img.setPixel(
                x, y,
                pick == colours ? qRgba(0, 0, 0, 0) : qRgb(pick, 255 - pick, (pick * 7) % 256));
        }
    }
    return img;
}

}  // namespace

class TestGifWriter : public QObject {
    Q_OBJECT
  private slots:
    void roundTrip_data();
    void roundTrip();
    void transparencyFollowsTheAlphaThreshold();
    void moreThan255ColoursAreApproximated();
    void equalImagesGiveEqualFiles();
    void nullImageGivesNothing();
    void writeGifReportsAFailedWrite();
};

void TestGifWriter::roundTrip_data() {
    QTest::addColumn<QImage>("image");
    QTest::newRow("one opaque pixel") << Filled(1, 1, qRgb(12, 34, 56));
    QTest::newRow("one transparent pixel") << Filled(1, 1, qRgba(0, 0, 0, 0));
    QTest::newRow("white beside black") << [] {
        QImage img = Filled(2, 1, qRgb(255, 255, 255));
        img.setPixel(1, 0, qRgb(0, 0, 0));
        return img;
    }();
    QTest::newRow("checkerboard with transparency") << [] {
        QImage img = Filled(9, 7, qRgb(200, 10, 10));
        for (int y = 0; y < 7; ++y) {
            for (int x = (y % 2); x < 9; x += 2) {
                img.setPixel(x, y, qRgba(0, 0, 0, 0));
            }
        }
        return img;
    }();
    // A height of 700 does not fit in one byte, so both bytes of the size field matter.
    QTest::newRow("tall single column of three colours") << [] {
        QImage img(1, 700, QImage::Format_ARGB32);
        for (int y = 0; y < 700; ++y) {
            img.setPixel(0, y, qRgb(y % 3 * 100, 0, 0));
        }
        return img;
    }();
    // 255 colours and one transparent entry together fill a GIF palette of 256.
    QTest::newRow("255 colours and transparency") << Noise(64, 64, 255, true, 1);
    QTest::newRow("noise that resets the code table") << Noise(300, 200, 200, true, 2);
    // One colour throughout gives the longest runs, where LZW may use a code in the very step that
    // defines it.
    QTest::newRow("large flat area") << Filled(640, 480, qRgb(1, 2, 3));
    QTest::newRow("RGB32 source without alpha")
        << Noise(50, 30, 17, false, 3).convertToFormat(QImage::Format_RGB32);
}

void TestGifWriter::roundTrip() {
    QFETCH(QImage, image);
    const QByteArray gif = ob::EncodeGif(image);
    // Transparency needs the GIF89a header, as the older GIF87a has none; ';' is the trailer byte
    // that ends a GIF.
    QVERIFY(gif.startsWith("GIF89a"));
    QVERIFY(gif.endsWith(';'));
    const QImage decoded = QImage::fromData(gif, "GIF");
    QVERIFY2(!decoded.isNull(), "Qt's GIF reader refused the file");
    const QString mismatch = FirstMismatch(image, decoded);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestGifWriter::transparencyFollowsTheAlphaThreshold() {
    QImage img(3, 1, QImage::Format_ARGB32);
    // 127 and 128 lie on either side of the threshold. qRgb carries alpha 255, so the comparisons
    // also demand that kept pixels are opaque.
    img.setPixel(0, 0, qRgba(10, 20, 30, 127));
    img.setPixel(1, 0, qRgba(10, 20, 30, 128));
    img.setPixel(2, 0, qRgba(10, 20, 30, 255));
    const QImage decoded =
        QImage::fromData(ob::EncodeGif(img), "GIF").convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(qAlpha(decoded.pixel(0, 0)), 0);
    QCOMPARE(decoded.pixel(1, 0), qRgb(10, 20, 30));
    QCOMPARE(decoded.pixel(2, 0), qRgb(10, 20, 30));
}

void TestGifWriter::moreThan255ColoursAreApproximated() {
    QImage img(40, 40, QImage::Format_ARGB32);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Red and green alone give each (x, y) its own colour, so the 1560 pixels off the
            // diagonal hold 1560 colours. The transparent diagonal shows that approximation keeps
            // transparent and opaque pixels apart.
            img.setPixel(x, y, x == y ? qRgba(0, 0, 0, 0) : qRgb(x * 6, y * 6, (x * y) % 256));
        }
    }
    const QImage decoded =
        QImage::fromData(ob::EncodeGif(img), "GIF").convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(decoded.size(), img.size());
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const QRgb s = img.pixel(x, y);
            const QRgb g = decoded.pixel(x, y);
            if (x == y) {
                QCOMPARE(qAlpha(g), 0);
                continue;
            }
            QCOMPARE(qAlpha(g), 255);
            // The coarsest axis of the cube has steps of 51, so at most half of that.
            QVERIFY2(std::abs(qRed(s) - qRed(g)) <= 26 && std::abs(qGreen(s) - qGreen(g)) <= 26 &&
                         std::abs(qBlue(s) - qBlue(g)) <= 26,
                     qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
    }
}

void TestGifWriter::equalImagesGiveEqualFiles() {
    const QImage a = Noise(30, 20, 40, true, 7);
    // copy() puts the same pixels in a separate buffer, so the output must depend on the content,
    // not on which buffer holds it.
    QCOMPARE(ob::EncodeGif(a), ob::EncodeGif(a.copy()));
}

void TestGifWriter::nullImageGivesNothing() {
    QVERIFY(ob::EncodeGif(QImage()).isEmpty());
    QTemporaryDir dir;
    const ob::FileResult written = ob::WriteGif(QImage(), dir.filePath(QStringLiteral("x.gif")));
    QVERIFY(!written.ok());
    QVERIFY(!written.error.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.gif"))));
}

void TestGifWriter::writeGifReportsAFailedWrite() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QImage img = Filled(4, 4, qRgb(1, 1, 1));
    // The folder does not exist, and the writer must fail rather than create it.
    const ob::FileResult failed =
        ob::WriteGif(img, dir.filePath(QStringLiteral("missing/folder/x.gif")));
    QVERIFY(!failed.ok());
    QVERIFY(!failed.error.isEmpty());

    const QString path = dir.filePath(QStringLiteral("ok.gif"));
    QVERIFY(ob::WriteGif(img, path).ok());
    QImage back(path);
    QCOMPARE(back.size(), img.size());
}

// QImage needs no GUI application, so a QCoreApplication is enough here.
QTEST_GUILESS_MAIN(TestGifWriter)
#include "tst_gif_writer.moc"
