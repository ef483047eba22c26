// The note preview's synthesizer live into a private sound server's null sink
// (PulseAudio; PipeWire with OB_SOUND_SERVER=pipewire), for each of a few target
// lengths of its stream: the time from Play to the first audible frame of the
// first note (its stream corked) and of the later ones, and the gaps of digital
// silence inside the notes (the stream running dry), with and without every core
// kept busy beside it.
//   measure_preview_sound [NOTES [FRAMES...]]   (10; 256 512 1024 1536)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "player/mml/mml_parser.h"
#include "preview/fluid_note_preview.h"
#include "tests/support/busy_cores.h"
#include "tests/support/pulse_server.h"
#include "tests/support/sound_analysis.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kAudible = 0.01f;
// Sets the length asked of the synthesizer, the recording time after Play and the stretch searched
// for gaps, so the three stay in step.
constexpr double kNoteSeconds = 0.4;

// Waits at least `ms` while still serving Qt's events, which a plain sleep would hold up. The last
// round may overrun by a few milliseconds.
void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the mean of the
// middle two: 10, 12, 20, 50 gives 16. Empty input gives -1, which no real median of latencies
// should be mistaken for.
double Median(std::vector<double> v) {
    if (v.empty()) {
        return -1;
    }
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int notes = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir work;
    ob::test::PrivatePulseServer server;
    QString error;
    if (!server.Start(work.path(), &error)) {
        std::fprintf(stderr, "measure_preview_sound: %s\n", qPrintable(error));
        return 1;
    }
    server.ApplyToThisProcess();
    std::printf("%-8s %-5s %5s %10s %12s %12s %8s %10s\n", "frames", "load", "notes", "first ms",
                "median ms", "max ms", "gaps", "gap ms");
    std::vector<int> targets;
    for (int i = 2; i < argc; ++i) {
        targets.push_back(std::max(16, std::atoi(argv[i])));
    }
    if (targets.empty()) {
        targets = {256, 512, 1024, 1536};
    }
    for (const int target : targets) {
        for (const bool busy : {false, true}) {
            ob::FluidNotePreview::Options options;
            options.targetFrames = target;
            auto preview = ob::FluidNotePreview::Open(options);
            if (!preview) {
                std::fprintf(stderr, "measure_preview_sound: no preview at %d\n", target);
                return 1;
            }
            ob::test::BusyCores load(busy);
            std::vector<double> latencies;  // of the later notes
            bool firstHeard = false;
            double first = 0;
            int gaps = 0;
            std::size_t gapFrames = 0;
            for (int i = 0; i < notes; ++i) {
                ob::test::MonitorRecorder recorder(server);
                if (!recorder.Start(&error)) {
                    std::fprintf(stderr, "measure_preview_sound: %s\n", qPrintable(error));
                    return 1;
                }
                Pump(100);
                const Clock::time_point at = Clock::now();
                preview->Play(ob::player::mml::kMelodyChannel, 0, 60 + i % 12, kNoteSeconds);
                Pump(int(kNoteSeconds * 1000) + 300);
                recorder.Stop();
                const ob::test::Sound sound = ob::test::FromRawS16(
                    recorder.raw(), ob::test::PrivatePulseServer::kSampleRate, 2);
                const ob::test::Span span = ob::test::AudibleSpan(sound, kAudible);
                if (!span.found) {
                    continue;
                }
                const double ms = std::chrono::duration<double, std::milli>(
                                      recorder.timeOfFrame(qsizetype(span.first)) - at)
                                      .count();
                if (i == 0) {
                    firstHeard = true;
                    first = ms;
                } else {
                    latencies.push_back(ms);
                }
                // Inside the note as played, a run of exact zeros is the stream running dry.
                const std::size_t end = span.first + std::size_t(kNoteSeconds * sound.sampleRate);
                for (const ob::test::Gap& gap :
                     ob::test::DigitalSilences(sound, span.first, std::min(end, span.last), 32)) {
                    ++gaps;
                    gapFrames += gap.frames;
                }
            }
            // The first note starts the stream from corked; the later ones find it running.
            const std::size_t heard = latencies.size() + (firstHeard ? 1 : 0);
            const double maxMs =
                latencies.empty() ? -1 : *std::max_element(latencies.begin(), latencies.end());
            std::printf("%-8d %-5s %5zu %10.1f %12.1f %12.1f %8d %10.1f\n", target,
                        busy ? "busy" : "idle", heard, first, Median(latencies), maxMs, gaps,
                        1000.0 * double(gapFrames) / ob::test::PrivatePulseServer::kSampleRate);
            std::fflush(stdout);
        }
    }
    return 0;
}
