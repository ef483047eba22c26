// Repainting the staff view: the whole view with every cell filled, with the
// pictures already cached and from a cold cache, and the area of one cell.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "assets/pictures.h"
#include "score/score_grid.h"
#include "ui/score/picture_cache.h"
#include "ui/score/score_pictures.h"
#include "ui/score/staff_view.h"

namespace {

QString g_appFolder;

// Notes and rests of every length and the three marks, spread over the grid.
void FillEveryCell(ob::StaffView& view) {
    const QStringList pictures = ob::PictureRelativePaths();
    QStringList cellPictures;
    for (const QString& picture : pictures) {
        if (picture.startsWith(u"\\onpu") || picture.startsWith(u"\\kyufu")) {
            cellPictures << picture;
        }
    }
    cellPictures << ob::kSharpPicture.toString() << ob::kFlatPicture.toString()
                 << ob::kNaturalPicture.toString();
    for (int i = 0; i < ob::StaffView::kCells; ++i) {
        view.SetCellPicture(i, cellPictures[i % cellPictures.size()]);
    }
    for (int line = 0; line < ob::StaffView::kLines; ++line) {
        view.SetKeySignaturePicture(line, line % 2 ? ob::kSharpPicture : ob::kFlatPicture);
        view.SetPreviousNotePicture(line, ob::kStartNoteHintPicture);
    }
    view.SetClefPicture(ob::kTrebleClefPicture);
}

void RenderInto(ob::StaffView& view, QImage& image, const QRegion& region) {
    image.fill(Qt::white);
    view.render(&image, QPoint(), region);
}

// The view at its designed size with every cell filled.
void Prepare(ob::StaffView& view) {
    view.setGeometry(ob::StaffView::DesignedGeometry());
    FillEveryCell(view);
}

// Repaints `area` of a view whose pictures a first full paint has cached; a null
// area repaints the whole view.
void RepaintWarm(benchmark::State& state, const QRect& area) {
    ob::PictureCache cache(g_appFolder);
    ob::StaffView view(cache);
    Prepare(view);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    RenderInto(view, image, QRegion(view.rect()));
    const QRegion region(area.isNull() ? view.rect() : area);
    for (auto _ : state) {
        RenderInto(view, image, region);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_FullRepaintWarm(benchmark::State& state) {
    RepaintWarm(state, QRect());
}
BENCHMARK(BM_FullRepaintWarm)->Unit(benchmark::kMicrosecond);

void BM_FullRepaintColdCache(benchmark::State& state) {
    QImage image(ob::StaffView::DesignedGeometry().size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ob::PictureCache cache(g_appFolder);
        ob::StaffView view(cache);
        Prepare(view);
        RenderInto(view, image, QRegion(view.rect()));
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FullRepaintColdCache)->Unit(benchmark::kMillisecond);

void BM_RepaintOneCell(benchmark::State& state) {
    RepaintWarm(state, ob::StaffView::CellRect(21 * 30 + 10));
}
BENCHMARK(BM_RepaintOneCell)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const ob::WriteResult pictures =
        folder.isValid() ? ob::WritePictures(folder.path()) : ob::WriteResult{};
    if (!pictures.ok) {
        std::fprintf(stderr, "cannot draw the pictures: %s\n", qPrintable(pictures.error));
        return 1;
    }
    g_appFolder = folder.path();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
