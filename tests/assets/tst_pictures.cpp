/*
 * Checks the generated pictures and application icons, both as drawn by the library and as written
 * to disk. One set of pictures is written to a shared temporary folder before the first test, and
 * later tests only read it, comparing names, formats, sizes and contents with a list kept here.
 * Tests that write use temporary folders of their own, so the shared set stays complete. The
 * build's application folder is held to the same list, and the generator program is run as a
 * separate process to check its exit codes and output.
 */
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "assets/app_icon.h"
#include "assets/pictures.h"
#include "assets/scalable_app_icon.h"

namespace {

// The files the windows load, named here independently of the drawing code.
const QStringList& ExpectedFiles() {
    // Built once and returned by reference, so begin() and end() from two separate calls belong to
    // the same list, as the set constructions below require. It holds 14 names in each of two
    // folders, 5 bitmap marks and 2 GIF marks: 35 files.
    static const QStringList files = [] {
        QStringList list;
        for (const char* name :
             {"1", "15", "2", "25", "4", "45", "8", "85", "16", "165", "32", "325", "64", "645"}) {
            list << QStringLiteral("onpu/%1.bmp").arg(QLatin1String(name));
            list << QStringLiteral("kyufu/%1.bmp").arg(QLatin1String(name));
        }
        list << QString::fromUtf8("mark/ｼｬｰﾌﾟ.bmp") << QString::fromUtf8("mark/ﾌﾗｯﾄ.bmp")
             << QString::fromUtf8("mark/ﾅﾁｭﾗﾙ.bmp") << QStringLiteral("mark/ss.bmp")
             << QStringLiteral("mark/bb.bmp") << QStringLiteral("mark/toon.gif")
             << QStringLiteral("mark/heon.gif");
        return list;
    }();
    return files;
}

QSet<QString> FilesBelow(const QString& folder) {
    QSet<QString> found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // The + 1 drops the slash after the folder, so `folder` must not end in one: below "/t/x",
        // the file "/t/x/onpu/1.bmp" becomes "onpu/1.bmp".
        found.insert(it.next().mid(folder.size() + 1));
    }
    return found;
}

// Loads one picture file and checks it is what the staff view can show.
QString CheckPicture(const QString& folder, const QString& relative) {
    // An empty result means the picture is good; otherwise the text gives the path and the first
    // problem found.
    const QString path = folder + u'/' + relative;
    if (!QFile::exists(path)) {
        return path + QStringLiteral(" is missing");
    }
    const bool gif = relative.endsWith(QStringLiteral(".gif"));
    QImageReader reader(path);
    // Judged by content: the extension alone must not be what makes it load.
    const QByteArray format = QImageReader::imageFormat(path);
    if (format != (gif ? "gif" : "bmp")) {
        return path + QStringLiteral(" holds format '") + QString::fromLatin1(format) + u'\'';
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        return path + QStringLiteral(": ") + reader.errorString();
    }
    if (gif) {
        if (image.size() != ob::kClefPictureSize) {
            return path + QStringLiteral(" has the wrong size");
        }
        // The corner pixel stands for the background, which must be fully transparent. GIFs return
        // from this branch, so the bitmap checks below do not apply to them.
        if (!image.hasAlphaChannel() || qAlpha(image.pixel(0, 0)) != 0) {
            return path + QStringLiteral(" has no transparent background");
        }
        return {};
    }
    if (image.size() != ob::kCellPictureSize) {
        return path + QStringLiteral(" has the wrong size");
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray header = file.read(30);
    // A plain 24-bit Windows bitmap, the kind every loader accepts.
    if (header.size() < 30 || header[28] != 24 || header[29] != 0) {
        return path + QStringLiteral(" is not a 24-bit BMP");
    }
    return {};
}

}  // namespace

// Qt Test runs initTestCase before the other tests and skips them if it fails, so they can count
// on a filled m_dir. A slot ending in _data supplies the rows for the test of the same name.
class TestPictures : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();

    void writtenFiles_data();
    void writtenFiles();
    void buildFolderFiles_data();
    void buildFolderFiles();
    void noOtherFiles();
    void relativePathsAreTheFileNames();

    void picturesDiffer_data();
    void picturesDiffer();
    void drawingIsRepeatable();
    void unknownPathDrawsNothing();
    void unwritableFolderIsReported();

    void appIcon();
    void scalableIconIsThePicture_data();
    void scalableIconIsThePicture();
    void generatorCommandLine_data();
    void generatorCommandLine();

  private:
    // Written only by initTestCase; a test that added a file here would break noOtherFiles.
    QTemporaryDir m_dir;
};

void TestPictures::initTestCase() {
    QVERIFY(m_dir.isValid());
    const ob::FileResult written = ob::WritePictures(m_dir.path());
    QVERIFY2(written.ok(), qPrintable(written.error));
}

void TestPictures::writtenFiles_data() {
    QTest::addColumn<QString>("relative");
    for (const QString& f : ExpectedFiles()) {
        QTest::newRow(f.toUtf8().constData()) << f;
    }
}

void TestPictures::writtenFiles() {
    QFETCH(QString, relative);
    const QString problem = CheckPicture(m_dir.path(), relative);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestPictures::buildFolderFiles_data() {
    // The same rows, so a file added to the expected list is checked in both folders.
    writtenFiles_data();
}

// What the build laid out for the application, not just what the library draws.
void TestPictures::buildFolderFiles() {
    QFETCH(QString, relative);
    // The test's environment has to set this; without it the test fails instead of being skipped.
    const QString appDir = qEnvironmentVariable("OB_APP_DIR");
    QVERIFY2(!appDir.isEmpty(), "OB_APP_DIR names the build's application folder");
    const QString problem = CheckPicture(appDir, relative);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestPictures::noOtherFiles() {
    const QSet<QString> expected(ExpectedFiles().begin(), ExpectedFiles().end());
    // Set equality works both ways: a stray file fails as surely as a missing one.
    QCOMPARE(FilesBelow(m_dir.path()), expected);
}

void TestPictures::relativePathsAreTheFileNames() {
    QSet<QString> listed;
    for (QString p : ob::PictureRelativePaths()) {
        QVERIFY2(p.startsWith(u'\\'), qPrintable(p));
        // Drops the leading backslash and turns the rest into slashes: "\onpu\4.bmp" becomes
        // "onpu/4.bmp", the form the expected list uses.
        listed.insert(p.mid(1).replace(u'\\', u'/'));
    }
    // Counted on the list itself, since the set would hide a path listed twice.
    QCOMPARE(ob::PictureRelativePaths().size(), 35);
    QCOMPARE(listed, QSet<QString>(ExpectedFiles().begin(), ExpectedFiles().end()));
}

void TestPictures::picturesDiffer_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    const QStringList lengths{"1", "2", "4", "8", "16", "32", "64"};
    // Pairs each length with the next one, "1" with "2" up to "32" with "64", so the loop stops
    // one short of the end.
    for (qsizetype i = 0; i + 1 < lengths.size(); ++i) {
        for (const char* folder : {"onpu", "kyufu"}) {
            const QString a = QStringLiteral("%1/%2.bmp").arg(QLatin1String(folder), lengths[i]);
            const QString b =
                QStringLiteral("%1/%2.bmp").arg(QLatin1String(folder), lengths[i + 1]);
            QTest::newRow(qPrintable(a + QStringLiteral(" vs ") + b)) << a << b;
        }
    }
    for (const QString& len : lengths) {
        for (const char* folder : {"onpu", "kyufu"}) {
            const QString a = QStringLiteral("%1/%2.bmp").arg(QLatin1String(folder), len);
            // The dotted picture's name is the plain one with a 5 appended: "16.bmp" and
            // "165.bmp".
            const QString b = QLatin1String(folder) + u'/' + len + QStringLiteral("5.bmp");
            QTest::newRow(qPrintable(a + QStringLiteral(" plain vs dotted"))) << a << b;
        }
        for (const char* dot : {"", "5"}) {
            const QString name = len + QLatin1String(dot) + QStringLiteral(".bmp");
            QTest::newRow(qPrintable(name + QStringLiteral(" note vs rest")))
                << QStringLiteral("onpu/") + name << QStringLiteral("kyufu/") + name;
        }
    }
    const QString sharp = QString::fromUtf8("mark/ｼｬｰﾌﾟ.bmp");
    const QString flat = QString::fromUtf8("mark/ﾌﾗｯﾄ.bmp");
    const QString natural = QString::fromUtf8("mark/ﾅﾁｭﾗﾙ.bmp");
    QTest::newRow("sharp vs flat") << sharp << flat;
    QTest::newRow("sharp vs natural") << sharp << natural;
    QTest::newRow("flat vs natural") << flat << natural;
    QTest::newRow("chosen line vs hint")
        << QStringLiteral("mark/ss.bmp") << QStringLiteral("mark/bb.bmp");
    QTest::newRow("treble vs bass")
        << QStringLiteral("mark/toon.gif") << QStringLiteral("mark/heon.gif");
}

void TestPictures::picturesDiffer() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    const QImage first(m_dir.filePath(a));
    const QImage second(m_dir.filePath(b));
    // Needed before comparing: a picture that failed to load would differ from a good one and let
    // the test pass.
    QVERIFY(!first.isNull() && !second.isNull());
    QVERIFY2(first != second, "the two pictures are identical");
}

void TestPictures::drawingIsRepeatable() {
    QTemporaryDir again;
    QVERIFY(ob::WritePictures(again.path()).ok());
    for (const QString& f : ExpectedFiles()) {
        QFile x(m_dir.filePath(f));
        QFile y(again.filePath(f));
        QVERIFY(x.open(QIODevice::ReadOnly) && y.open(QIODevice::ReadOnly));
        // Compares whole files rather than pixels, so headers and encoding must repeat too.
        QVERIFY2(x.readAll() == y.readAll(), qPrintable(f));
    }
}

void TestPictures::unknownPathDrawsNothing() {
    // An unknown name, a missing leading backslash and an empty path each give a null image. The
    // last line shows that the backslash is all the second path lacks.
    QVERIFY(ob::DrawPicture(u"\\onpu\\3.bmp").isNull());
    QVERIFY(ob::DrawPicture(u"onpu\\4.bmp").isNull());
    QVERIFY(ob::DrawPicture(u"").isNull());
    QVERIFY(!ob::DrawPicture(u"\\onpu\\4.bmp").isNull());
}

void TestPictures::unwritableFolderIsReported() {
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // A regular file stands where the folder should be, so nothing can be created below it, and
    // the error must name that path.
    const ob::FileResult underAFile = ob::WritePictures(blocker);
    QVERIFY(!underAFile.ok());
    QVERIFY2(underAFile.error.contains(blocker), qPrintable(underAFile.error));

    // A picture name taken by a folder cannot be replaced.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("app/onpu/4.bmp")));
    const ob::FileResult folderInPlace = ob::WritePictures(dir.filePath(QStringLiteral("app")));
    QVERIFY(!folderInPlace.ok());
    QVERIFY2(folderInPlace.error.contains(QStringLiteral("4.bmp")),
             qPrintable(folderInPlace.error));
}

void TestPictures::appIcon() {
    const QIcon icon = ob::AppIcon();
    QVERIFY(!icon.isNull());
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    // Drawn on first use, each size as drawn afresh.
    for (const int size : {16, 32, 256}) {
        // Image equality also needs equal formats, hence the conversion of the pixmap before
        // comparing.
        QCOMPARE(
            icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            ob::DrawAppIcon(size));
    }
    QCOMPARE(ob::DrawAppIcon().size(), QSize(32, 32));

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("orfa.png"));
    const ob::FileResult written = ob::WriteAppIconPng(png, 128);
    QVERIFY2(written.ok(), qPrintable(written.error));
    QImageReader reader(png);
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.read().size(), QSize(128, 128));
    const ob::FileResult noFolder =
        ob::WriteAppIconPng(dir.filePath(QStringLiteral("no/such/dir.png")), 32);
    QVERIFY(!noFolder.ok());
    QVERIFY(!noFolder.error.isEmpty());
    // Size 0 must be refused even though the folder is writable.
    QVERIFY(!ob::WriteAppIconPng(png + QStringLiteral("2"), 0).ok());
}

void TestPictures::scalableIconIsThePicture_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("menu, 16") << 16;
    QTest::newRow("menu, 48") << 48;
    QTest::newRow("canvas, 256") << 256;
    QTest::newRow("enlarged, 512") << 512;
}

void TestPictures::scalableIconIsThePicture() {
    QFETCH(int, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orfa.svg"));
    const ob::FileResult written = ob::WriteAppIconSvg(path);
    QVERIFY2(written.ok(), qPrintable(written.error));
    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.viewBox(), QRect(0, 0, 256, 256));

    // Rendered at any size, the SVG shows what the pixel icon of that size shows:
    // a few pixels on the anti-aliased edges may differ, no shape may.
    QImage rendered(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the SVG need not cover every pixel.
    rendered.fill(Qt::transparent);
    QPainter painter(&rendered);
    renderer.render(&painter);
    painter.end();
    const QImage drawn = ob::DrawAppIcon(size);
    int differing = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb a = rendered.pixel(x, y);
            const QRgb b = drawn.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24 ||
                std::abs(qBlue(a) - qBlue(b)) > 24 || std::abs(qAlpha(a) - qAlpha(b)) > 24) {
                ++differing;
            }
        }
    }
    // At most 2% of the pixels may differ by more than 24 in some channel: 5 of 256 at size 16,
    // 5242 of 262144 at size 512.
    QVERIFY2(differing * 50 <= size * size, qPrintable(QString::number(differing)));

    const ob::FileResult noFolder =
        ob::WriteAppIconSvg(dir.filePath(QStringLiteral("no/such/dir.svg")));
    QVERIFY(!noFolder.ok());
    QVERIFY(!noFolder.error.isEmpty());
}

// "@" stands for the temporary folder, which exists only once the test runs. Exit code 0 means
// success, 1 that writing failed and 2 that the command line was wrong.
void TestPictures::generatorCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("produced");
    QTest::newRow("folder") << QStringList{"@"} << 0 << ExpectedFiles();
    QTest::newRow("icon, default size")
        << QStringList{"--icon", "@/i.png"} << 0 << QStringList{"i.png"};
    QTest::newRow("icon of 48") << QStringList{"--icon", "@/i.png", "48"} << 0
                                << QStringList{"i.png"};
    QTest::newRow("scalable icon")
        << QStringList{"--scalable-icon", "@/i.svg"} << 0 << QStringList{"i.svg"};
    QTest::newRow("scalable icon without file")
        << QStringList{"--scalable-icon"} << 2 << QStringList{};
    QTest::newRow("scalable icon with a size")
        << QStringList{"--scalable-icon", "@/i.svg", "48"} << 2 << QStringList{};
    QTest::newRow("scalable icon, unwritable")
        << QStringList{"--scalable-icon", "@/i.png/i.svg"} << 1 << QStringList{};
    QTest::newRow("no arguments") << QStringList{} << 2 << QStringList{};
    QTest::newRow("two folders") << QStringList{"@/a", "@/b"} << 2 << QStringList{};
    QTest::newRow("unknown option") << QStringList{"--bmp"} << 2 << QStringList{};
    QTest::newRow("icon without file") << QStringList{"--icon"} << 2 << QStringList{};
    QTest::newRow("icon of bad size")
        << QStringList{"--icon", "@/i.png", "x"} << 2 << QStringList{};
    QTest::newRow("unwritable folder") << QStringList{"@/i.png/sub"} << 1 << QStringList{};
}

void TestPictures::generatorCommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, produced);
    QTemporaryDir dir;
    // These two rows use i.png as if it were a folder, so it must exist as a plain file before the
    // generator starts. Comparing with a QByteArray compares the text of the tag, not pointers.
    if (QTest::currentDataTag() == QByteArray("unwritable folder") ||
        QTest::currentDataTag() == QByteArray("scalable icon, unwritable")) {
        QFile blocker(dir.filePath(QStringLiteral("i.png")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    for (QString& a : arguments) {
        a.replace(u'@', dir.path());
    }
    QProcess generator;
    generator.start(QStringLiteral(OB_DRAW_ASSETS), arguments);
    QVERIFY(generator.waitForFinished(60000));
    // An exit code means something only after a normal exit, so the status is checked first.
    QCOMPARE(generator.exitStatus(), QProcess::NormalExit);
    QCOMPARE(generator.exitCode(), exitCode);
    // A failing run must explain itself on standard error. Returning here also keeps the empty
    // argument list away from first() below.
    if (exitCode != 0) {
        QVERIFY(!generator.readAllStandardError().isEmpty());
        return;
    }
    for (const QString& f : produced) {
        if (f.endsWith(QStringLiteral(".svg"))) {
            QVERIFY2(QSvgRenderer(dir.filePath(f)).isValid(), qPrintable(f));
        } else {
            QVERIFY2(!QImage(dir.filePath(f)).isNull(), qPrintable(f));
        }
    }
    // A scalable icon also takes two arguments, and would otherwise reach the check below for a
    // 256-pixel i.png it does not write.
    if (arguments.first() == QStringLiteral("--scalable-icon")) {
        return;
    }
    // Three arguments mean the explicit size 48, two the default of 256; the single folder
    // argument has no icon to measure.
    if (arguments.size() == 3) {
        QCOMPARE(QImage(dir.filePath(QStringLiteral("i.png"))).size(), QSize(48, 48));
    } else if (arguments.size() == 2) {
        QCOMPARE(QImage(dir.filePath(QStringLiteral("i.png"))).size(), QSize(256, 256));
    }
}

// QIcon and pixmaps need a GUI application, which this macro creates.
QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
