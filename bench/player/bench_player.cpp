// The player's parse and schedule of long texts, and how many times faster than
// real time it renders sound.
#include <benchmark/benchmark.h>

#include <QString>
#include <vector>

#include "player/audio/synth.h"
#include "player/exporting/midi_file.h"
#include "player/mml/midi_schedule.h"
#include "player/mml/mml_parser.h"
#include "player/mml/play_timeline.h"

namespace {

// A text of `notes` notes as an editor user writes it: bar marks, octave marks,
// accidentals, dotted lengths, a chord every bar and a chord name every other bar.
QString LongMml(int notes) {
    static const char* const kBar[] = {"d8 r8 m8. f16 ", "s4 ", "l8 <d8 >c4 ", "[d4 m4 s4]4 ",
                                       "f+8 r-8 "};
    QString text = QStringLiteral("P132 @74\n");
    int written = 0;
    int bar = 0;
    while (written < notes) {
        if (bar % 2 == 0) {
            text += QStringLiteral("'Am' ");
        }
        for (const char* piece : kBar) {
            const QString p = QString::fromLatin1(piece);
            text += p;
            for (const QChar c : p) {
                written += QStringView(u"drmfslc").contains(c) ? 1 : 0;
            }
        }
        text += QStringLiteral("┃");
        if (++bar % 8 == 0) {
            text += u'\n';
        }
    }
    return text;
}

void BM_Parse10000Notes(benchmark::State& state) {
    const QString text = LongMml(10000);
    for (auto _ : state) {
        ob::player::mml::Score score = ob::player::mml::Parse(text);
        benchmark::DoNotOptimize(score);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_Parse10000Notes)->Unit(benchmark::kMillisecond);

void BM_ParseAndSchedule10000Notes(benchmark::State& state) {
    const QString text = LongMml(10000);
    for (auto _ : state) {
        const ob::player::mml::Score score = ob::player::mml::Parse(text);
        QList<ob::player::mml::MidiMessage> messages = ob::player::mml::Schedule(score);
        benchmark::DoNotOptimize(messages);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ParseAndSchedule10000Notes)->Unit(benchmark::kMillisecond);

// Play files at the size cap, each of a shape that drives one limit or one path
// of the parser: the limits stop a file early or bound what it keeps, so none may
// cost more than its length.
QString BigText(int shape) {
    const qsizetype size = 4 * 1024 * 1024 - 1;
    QString unit;
    switch (shape) {
        case 0:
            unit = QStringLiteral("d8 r8 m8 f8 s4 l4 ");  // notes, up to the event limit
            break;
        case 1:
            return QString(size, u'\n');
        case 2:
            unit = QStringLiteral("'C7'4 [d64 m64]");  // chord names, many events a step
            break;
        case 3:
            unit = QStringLiteral("x ] 0 ");  // a problem each token, past the list's limit
            break;
        case 4:
            unit = QStringLiteral("P10 _1 ");  // rests, up to the hour
            break;
        default:
            unit = QStringLiteral("| ");  // nothing but separators, read to the end
            break;
    }
    return unit.repeated(size / unit.size() + 1).left(size);
}

void BM_ParseAndSchedule4MiB(benchmark::State& state) {
    static const char* const kShapes[] = {"notes",    "LF",    "chord names",
                                          "problems", "rests", "separators"};
    const QString text = BigText(int(state.range(0)));
    state.SetLabel(kShapes[state.range(0)]);
    for (auto _ : state) {
        const ob::player::mml::Score score = ob::player::mml::Parse(text);
        QList<ob::player::mml::MidiMessage> messages = ob::player::mml::Schedule(score);
        benchmark::DoNotOptimize(messages);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ParseAndSchedule4MiB)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// What the window adds at load to follow the playing token, on the same files.
void BM_Timeline4MiB(benchmark::State& state) {
    static const char* const kShapes[] = {"notes",    "LF",    "chord names",
                                          "problems", "rests", "separators"};
    const ob::player::mml::Score score = ob::player::mml::Parse(BigText(int(state.range(0))));
    state.SetLabel(kShapes[state.range(0)]);
    for (auto _ : state) {
        ob::player::mml::PlayTimeline timeline(score);
        benchmark::DoNotOptimize(timeline);
    }
    state.counters["tokens"] = double(score.tokens.size());
}
BENCHMARK(BM_Timeline4MiB)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_MidiFile10000Notes(benchmark::State& state) {
    const ob::player::mml::Score score = ob::player::mml::Parse(LongMml(10000));
    for (auto _ : state) {
        QByteArray bytes = ob::player::exporting::MidiFileBytes(score);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_MidiFile10000Notes)->Unit(benchmark::kMillisecond);

// Renders a minute of melody with chord accompaniment block by block, as the
// audio thread does. "realtime" is seconds of sound per second of work.
void BM_RenderRealTime(benchmark::State& state) {
    QString error;
    const auto synth =
        ob::player::audio::Synthesizer::Create(ob::player::audio::kSampleRate, &error);
    if (!synth) {
        state.SkipWithError(error.toLocal8Bit().constData());
        return;
    }
    ob::player::mml::Score score = ob::player::mml::Parse(LongMml(400));
    const QList<ob::player::mml::MidiMessage> messages = ob::player::mml::Schedule(score);
    const int block = int(state.range(0));
    const auto frames = static_cast<std::size_t>(block);
    std::vector<float> left(frames), right(frames);
    double audioSeconds = 0;
    for (auto _ : state) {
        ob::player::audio::ScheduledRenderer renderer(*synth, messages, score.totalSeconds);
        renderer.Restart();
        while (!renderer.finished()) {
            renderer.Render(left.data(), right.data(), block);
        }
        audioSeconds += double(renderer.positionFrames()) / ob::player::audio::kSampleRate;
    }
    state.counters["realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["piece_s"] = score.totalSeconds;
}
BENCHMARK(BM_RenderRealTime)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
