// Live sound through a private sound server's null sink (PulseAudio; PipeWire with
// OB_SOUND_SERVER=pipewire), measured on its recorded monitor: gaps of digital
// silence, the length against the rendered file, the time from Play to the first
// audible frame, and from Stop to the sound's fall.
//   measure_live_sound [RUNS [BUSY]]   (5 runs; BUSY spinning threads beside it, 0)
// Each run opens the player's live output in this process, once on the sound
// server's own stream and once on an ALSA stream by way of ALSA's pulse plugin;
// then ALSA's null device, where only the stream thread's pace can be seen.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "player/audio/synth.h"
#include "player/exporting/render_wav.h"
#include "player/mml/mml_parser.h"
#include "tests/support/busy_cores.h"
#include "tests/support/pulse_server.h"
#include "tests/support/sound_analysis.h"
#include "tests/support/test_files.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kMelody = "P120 @74 O5 L8 d _ m _ s _ <d _ >s _\r\n";
constexpr float kAudible = 0.01f;
constexpr double kStopAfter = 1.1;  // inside the third note

void Pump(double seconds) {
    QElapsedTimer t;
    t.start();
    while (double(t.elapsed()) < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
    int gaps = 0;
    double lengthError = 0;  // s, recorded less rendered
    double latency = 0;      // ms, Play to first audible frame
    double stop = 0;         // ms, Stop to the fall of the sound
};

// Where the sound of a Stop falls silent: the first 2 ms whose level is under a
// quarter of the 10 ms before it, from `from` on. The reverb rings on after it, far
// quieter, so the last audible frame would time the reverb instead.
std::size_t StopPoint(const ob::test::Sound& s, std::size_t from) {
    constexpr std::size_t kHop = 88;
    const auto level = [&](std::size_t at) {
        double sum = 0;
        for (std::size_t i = at; i < at + kHop && i < s.frames(); ++i) {
            sum += double(s.mono[i]) * double(s.mono[i]);
        }
        return std::sqrt(sum / double(kHop));
    };
    for (std::size_t at = std::max(from, 5 * kHop); at + kHop <= s.frames(); at += kHop) {
        double before = 0;
        for (std::size_t k = 1; k <= 5; ++k) {
            before += level(at - k * kHop) / 5;
        }
        if (before > kAudible / 4 && level(at) < before / 4) {
            return at;
        }
    }
    return s.frames();
}

bool MeasureOnce(const QString& alsaDevice, const ob::test::Sound& rendered,
                 const ob::player::mml::Score& score, Figures* f) {
    QTemporaryDir work;
    ob::test::PrivatePulseServer server;
    QString error;
    if (!server.Start(work.path(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    server.ApplyToThisProcess();
    ob::test::MonitorRecorder recorder(server);
    if (!recorder.Start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    ob::player::audio::LiveOutputOptions options;
    options.alsaDevice = alsaDevice.toLocal8Bit();
    ob::player::audio::LiveOutputResult live = ob::player::audio::OpenLiveOutput(score, options);
    if (!live.output) {
        std::fprintf(stderr, "no output: %s\n", qPrintable(live.error));
        return false;
    }
    Pump(0.3);
    // The whole piece, then the piece again with Stop in its third note.
    const qsizetype playFrom = recorder.frames();
    const Clock::time_point play = Clock::now();
    live.output->Play();
    Pump(score.totalSeconds + 1.0);
    const qsizetype secondFrom = recorder.frames();
    live.output->Play();
    Pump(kStopAfter);
    const Clock::time_point stop = Clock::now();
    live.output->Stop();
    Pump(0.5);
    recorder.Stop();
    live.output.reset();

    const QByteArray& raw = recorder.raw();
    const ob::test::Sound whole =
        ob::test::FromRawS16(raw.mid(playFrom * 4, (secondFrom - playFrom) * 4), 44100, 2);
    const ob::test::Span span = ob::test::AudibleSpan(whole, kAudible);
    const ob::test::Span renderedSpan = ob::test::AudibleSpan(rendered, kAudible);
    if (!span.found) {
        std::fprintf(stderr, "nothing heard\n");
        return false;
    }
    f->gaps = int(ob::test::DigitalSilences(whole, span.first, span.last, 44100 * 5 / 1000).size());
    f->lengthError = whole.seconds(span.last - span.first) -
                     rendered.seconds(renderedSpan.last - renderedSpan.first);
    f->latency = Ms(recorder.timeOfFrame(playFrom + qsizetype(span.first)) - play);

    const ob::test::Sound stopped = ob::test::FromRawS16(raw.mid(secondFrom * 4), 44100, 2);
    // Sound cannot fall silent before Stop; the frame clock is good to a few ms.
    const double stopFrame =
        std::chrono::duration<double>(stop - recorder.timeOfFrame(secondFrom)).count() * 44100;
    const std::size_t silentAt = StopPoint(stopped, std::size_t(std::max(0.0, stopFrame - 441)));
    f->stop = Ms(recorder.timeOfFrame(secondFrom + qsizetype(silentAt)) - stop);
    return true;
}

void Report(const char* label, const QList<Figures>& runs) {
    const auto stats = [&](auto get) {
        QList<double> v;
        for (const Figures& f : runs) {
            v.append(get(f));
        }
        std::sort(v.begin(), v.end());
        return std::array<double, 3>{v.front(), v[v.size() / 2], v.back()};
    };
    std::printf("%s, %d runs (min / median / max)\n", label, int(runs.size()));
    const auto gaps = stats([](const Figures& f) { return double(f.gaps); });
    std::printf("  gaps of 5 ms or more     %6.0f %6.0f %6.0f\n", gaps[0], gaps[1], gaps[2]);
    const auto len = stats([](const Figures& f) { return f.lengthError * 1000; });
    std::printf("  length error (ms)        %6.1f %6.1f %6.1f\n", len[0], len[1], len[2]);
    const auto lat = stats([](const Figures& f) { return f.latency; });
    std::printf("  Play to first sound (ms) %6.1f %6.1f %6.1f\n", lat[0], lat[1], lat[2]);
    const auto stop = stats([](const Figures& f) { return f.stop; });
    std::printf("  Stop to silence (ms)     %6.1f %6.1f %6.1f\n", stop[0], stop[1], stop[2]);
}

// ALSA's null device takes blocks as fast as they are made, or at its own pace:
// how far the position runs in a second of wall time, and how soon Play is taken up.
void MeasureNullDevice(const ob::player::mml::Score& score) {
    ob::player::audio::LiveOutputOptions options;
    options.alsaDevice = "null";
    ob::player::audio::LiveOutputResult live = ob::player::audio::OpenLiveOutput(score, options);
    if (!live.output) {
        std::printf("ALSA null device: %s\n", qPrintable(live.error));
        return;
    }
    QThread::msleep(200);
    const Clock::time_point play = Clock::now();
    live.output->Play();
    while (live.output->positionSeconds() <= 0 && Clock::now() - play < std::chrono::seconds(2)) {
        std::this_thread::yield();
    }
    const double pickup = Ms(Clock::now() - play);
    QThread::msleep(1000);
    const double position = live.output->positionSeconds();
    std::printf("ALSA null device\n  Play taken up after %.2f ms; %.2f s of sound in 1 s\n", pickup,
                position);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    ob::player::audio::QuietFluidSynthLog();
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const int busy = argc > 2 ? std::max(0, QString::fromLocal8Bit(argv[2]).toInt()) : 0;
    const ob::test::BusyCores load(busy > 0, unsigned(busy));
    const ob::player::mml::Score score = ob::player::mml::Parse(QString::fromLatin1(kMelody));
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("melody.wav"));
    if (!ob::player::exporting::RenderToWav(score, wav).ok()) {
        std::fprintf(stderr, "cannot render\n");
        return 1;
    }
    const ob::test::Sound rendered = ob::test::ReadWav(ob::test::ReadBytes(wav));
    for (const auto& [label, device] :
         {std::pair{"the server's stream", QString()},
          std::pair{"ALSA's stream through its pulse plugin", QStringLiteral("pulse")}}) {
        QList<Figures> all;
        for (int i = 0; i < runs; ++i) {
            Figures f;
            if (MeasureOnce(device, rendered, score, &f)) {
                all.append(f);
            }
        }
        if (!all.isEmpty()) {
            const QString title =
                QStringLiteral("%1, %2, %3 busy threads")
                    .arg(ob::test::SoundServerKindHere() == ob::test::SoundServerKind::PipeWire
                             ? QStringLiteral("PipeWire")
                             : QStringLiteral("PulseAudio"),
                         QString::fromLatin1(label))
                    .arg(busy);
            Report(qPrintable(title), all);
        }
    }
    MeasureNullDevice(score);
    return 0;
}
