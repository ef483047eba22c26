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
#include "kit/message_boxes.h"
#include "playback/player.h"
#include "score/score_grid.h"
#include "settings/module1.h"
#include "ui/score/picture_cache.h"
#include "ui/score/score_editor.h"
#include "ui/score/staff_view.h"

namespace {

QString g_appFolder;

// No one answers and nothing plays while the view is filled.
class SilentMessages final : public ob::MessageBoxes {
  public:
    ob::MsgAnswer Show(const QString&, ob::MsgButtons, ob::MsgIcon) override {
        return ob::MsgAnswer::Ok;
    }
};
class SilentPlayer final : public ob::Player {
  public:
    void LaunchPlayer(const QString&, const QString&) override {}
    void ClosePlayerOnce() override {}
};

// The model the view paints: made once per view, with its silent services.
struct Model {
    SilentMessages messages;
    SilentPlayer player;
    ob::Module1 settings;
    ob::ScoreEditor editor{messages, player, settings, g_appFolder};
};

// Notes and rests of every length and the three marks, spread over the grid;
// a key signature on every pitch class and the hints on the previous-note column.
void FillEveryCell(ob::ScoreEditor& editor) {
    for (int i = 0; i < ob::StaffView::kCells; ++i) {
        const int kind = i % (2 * ob::kNoteLengthCount + 3);
        if (kind < 2 * ob::kNoteLengthCount) {
            editor.Option1_Click(kind % ob::kNoteLengthCount);
            editor.Image1_MouseUp(i, kind < ob::kNoteLengthCount ? 1 : 2);
        } else {
            const int mark = kind - 2 * ob::kNoteLengthCount;
            if (mark == 0) {
                editor.Option2_Click();
            } else if (mark == 1) {
                editor.Option3_Click();
            } else {
                editor.Option4_Click();
            }
            editor.Image1_MouseUp(i, 1);
        }
    }
    for (int line = 0; line < 7; ++line) {
        editor.Image9_Click(line);
        if (line % 2 == 1) {
            editor.Image9_Click(line);
        }
    }
    editor.Command1_Click();
}

void RenderInto(ob::StaffView& view, QImage& image, const QRegion& region) {
    image.fill(Qt::white);
    view.render(&image, QPoint(), region);
}

// The view at its designed size with every cell filled.
void Prepare(ob::StaffView& view, ob::ScoreEditor& editor) {
    view.setGeometry(ob::StaffView::DesignedGeometry());
    FillEveryCell(editor);
}

// Repaints `area` of a view whose pictures a first full paint has cached; a null
// area repaints the whole view.
void RepaintWarm(benchmark::State& state, const QRect& area) {
    ob::PictureCache cache(g_appFolder);
    Model model;
    ob::StaffView view(model.editor, cache);
    Prepare(view, model.editor);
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
        Model model;
        ob::StaffView view(model.editor, cache);
        Prepare(view, model.editor);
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
    const ob::FileResult pictures =
        folder.isValid() ? ob::WritePictures(folder.path()) : ob::FileResult{};
    if (!pictures.ok()) {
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
