// The editor with the largest documents it accepts: a file of nothing but line
// ends, a file of short MML lines, and one line without an end, each exactly at
// the size limit. Opened through the toolbar as the user opens them, then a
// character typed at the start and at the end, a scroll to the end, and a save.
// "peak_MiB" is how far the resident memory rose above its level before the step.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <memory>

#include "tests/support/services_harness.h"
#include "ui/text/document_file.h"
#include "ui/text/text_window.h"

namespace ob {
namespace {

enum Shape { kLineEnds, kShortLines, kOneLine };

QByteArray DocumentBytes(Shape shape, qsizetype size) {
    QByteArray bytes;
    switch (shape) {
        case kLineEnds:
            bytes.fill('\n', size);
            break;
        case kShortLines: {
            const QByteArray line("t120 cdefg>c<ab 'C'4\r\n");
            bytes.reserve(size);
            while (bytes.size() + line.size() <= size) {
                bytes += line;
            }
            bytes.append(size - bytes.size(), 'c');
            break;
        }
        case kOneLine:
            bytes.fill('c', size);
            break;
    }
    return bytes;
}

const char* ShapeName(Shape shape) {
    switch (shape) {
        case kLineEnds:
            return "line ends";
        case kShortLines:
            return "short lines";
        case kOneLine:
            return "one line";
    }
    return "";
}

// The resident set's size and its peak, in KiB, from /proc; writing 5 to
// clear_refs sets the peak back to the present size.
qint64 StatusKiB(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
        }
    }
    return 0;
}

class PeakMemory {
  public:
    PeakMemory() {
        // What earlier steps freed goes back to the system first, or the rise
        // would count only what they had not left behind.
        malloc_trim(0);
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        if (refs.open(QIODevice::WriteOnly)) {
            refs.write("5");
        }
        m_base = StatusKiB("VmRSS:");
    }
    double riseMiB() const { return double(StatusKiB("VmHWM:") - m_base) / 1024; }

  private:
    qint64 m_base = 0;
};

// An editor on the screen with the document of `shape` opened in it.
struct OpenEditor {
    OpenEditor(Shape shape, qsizetype size) {
        path = harness.file("big.mus");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(DocumentBytes(shape, size)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        }
        form = std::make_unique<Form3>(harness.services, harness.link);
        form->ShowEditor();
        if (!QTest::qWaitForWindowExposed(form.get())) {
            std::fprintf(stderr, "the editor did not show\n");
        }
    }
    void Open() {
        harness.files.openAnswers.push_back(path);
        form->Toolbar1_ButtonClick(QStringLiteral("開く"));
        QApplication::processEvents();
    }
    bool opened() const { return form->editorText()->document()->characterCount() > 1; }

    test::ServicesHarness harness{test::EditorHarness()};
    QString path;
    std::unique_ptr<Form3> form;
};

// Each shape at the size limit; the smaller sizes show how the cost grows.
void Shapes(benchmark::internal::Benchmark* b) {
    const int limitKiB = int(kMaxDocumentBytes >> 10);
    for (const int shape : {kLineEnds, kShortLines, kOneLine}) {
        for (const int kib : {limitKiB / 16, limitKiB / 4, limitKiB}) {
            b->Args({shape, kib});
        }
    }
}

void BM_Open(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    state.SetLabel(ShapeName(shape));
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OpenEditor editor(shape, state.range(1) << 10);
        const PeakMemory memory;
        state.ResumeTiming();
        editor.Open();
        state.PauseTiming();
        peak = memory.riseMiB();
        if (!editor.opened()) {
            state.SkipWithError("the document did not open");
        }
        editor.form.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_Open)->Apply(Shapes)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keys at the start and at the end of the open document, each change shown on
// the screen before the next: Delete and Backspace, and a letter, which the
// typing limit refuses in a document this long.
void BM_Keys(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    state.SetLabel(ShapeName(shape));
    OpenEditor editor(shape, state.range(1) << 10);
    editor.Open();
    QPlainTextEdit* text = editor.form->editorText();
    const PeakMemory memory;
    for (auto _ : state) {
        text->moveCursor(QTextCursor::Start);
        QTest::keyClick(text, Qt::Key_Delete);
        QApplication::processEvents();
        QTest::keyClick(text, Qt::Key_D);
        QApplication::processEvents();
        text->moveCursor(QTextCursor::End);
        QTest::keyClick(text, Qt::Key_Backspace);
        QApplication::processEvents();
    }
    state.counters["peak_MiB"] = memory.riseMiB();
}
BENCHMARK(BM_Keys)->Apply(Shapes)->Unit(benchmark::kMillisecond)->Iterations(5);

// Paging through the document from its start to its end and back.
void BM_Scroll(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    state.SetLabel(ShapeName(shape));
    OpenEditor editor(shape, state.range(1) << 10);
    editor.Open();
    QPlainTextEdit* text = editor.form->editorText();
    for (auto _ : state) {
        for (QScrollBar* bar : {text->verticalScrollBar(), text->horizontalScrollBar()}) {
            bar->setValue(bar->maximum());
            QApplication::processEvents();
            bar->setValue(bar->maximum() / 2);
            QApplication::processEvents();
            bar->setValue(0);
            QApplication::processEvents();
        }
    }
}
BENCHMARK(BM_Scroll)->Apply(Shapes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Save(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    state.SetLabel(ShapeName(shape));
    OpenEditor editor(shape, state.range(1) << 10);
    editor.Open();
    double peak = 0;
    for (auto _ : state) {
        const PeakMemory memory;
        editor.form->Toolbar1_ButtonClick(QStringLiteral("上書き保存"));
        peak = memory.riseMiB();
        if (editor.form->textChanged() != 0) {
            state.SkipWithError("the document was not saved");
        }
    }
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_Save)->Apply(Shapes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace ob

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
