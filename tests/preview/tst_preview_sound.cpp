// The real note preview: the module beside the application, loaded at the first
// note, playing into a private PulseAudio daemon's null sink whose monitor is
// recorded; and the silence it keeps without a module or a sound device.
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "common/app_folder.h"
#include "player/mml/mml_parser.h"
#include "preview/fluid_note_preview.h"
#include "preview/module_note_preview.h"
#include "tests/support/poll_until.h"
#include "tests/support/pulse_server.h"
#include "tests/support/sound_analysis.h"
#include "tests/support/sound_devices.h"

namespace ob {

namespace {

constexpr float kAudible = 0.01f;
constexpr int kHearTimeoutMs = 10000;

QString ModulePath() {
    return AppFile(qEnvironmentVariable("OB_APP_DIR"), kNotePreviewModuleFile);
}

// Records until a sound has come and `after` seconds have passed since it began;
// the recording, or nothing when no sound came in time.
std::optional<test::Sound> RecordSound(test::MonitorRecorder& recorder, double after) {
    std::optional<test::Sound> heard;
    test::WaitProcessingEvents(
        [&] {
            const test::Sound sound =
                test::FromRawS16(recorder.raw(), test::PrivatePulseServer::kSampleRate, 2);
            const test::Span span = test::AudibleSpan(sound, kAudible);
            if (span.found && sound.frames() > span.first + std::size_t(after * sound.sampleRate)) {
                heard = sound;
            }
            return heard.has_value();
        },
        kHearTimeoutMs, 10);
    return heard;
}

// The mean level of the frames from `from` to `to` seconds after `start`.
double Level(const test::Sound& sound, std::size_t start, double from, double to) {
    const std::size_t a = start + std::size_t(from * sound.sampleRate);
    const std::size_t b = std::min(sound.frames(), start + std::size_t(to * sound.sampleRate));
    double sum = 0;
    for (std::size_t i = a; i < b; ++i) {
        sum += std::abs(sound.mono[i]);
    }
    return b > a ? sum / double(b - a) : 0.0;
}

// Whether a thread of this process carries the preview thread's name.
// Starts `server` for the clients of this process; its process id, or 0.
pid_t StartForThisProcess(test::PrivatePulseServer& server, const QString& folder, QString* error) {
    if (!server.Start(folder, error)) {
        return 0;
    }
    server.ApplyToThisProcess();
    return pid_t(server.processId());
}

bool PreviewThreadRuns(const QByteArray& name = "note preview") {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

class PreviewSoundTest final : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void silentWithoutModuleOrDevice_data();
    void silentWithoutModuleOrDevice();
    void notesAreHeardOnTheSink();
    void endsWhileTheSoundServerHangs();
    void notesAreHeardAgainAfterTheServerRestarts();
    void openingAgainNeverHoldsThePreviewOnAHungServer();
    void streamIsNamedAndCorkedBetweenNotes();

  private:
    QTemporaryDir m_dir;
};

void PreviewSoundTest::initTestCase() {
    for (const char* tool : {"pulseaudio", "parec", "pactl"}) {
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
    }
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFileInfo::exists(ModulePath()), qPrintable(ModulePath()));
    // No sound server answers and ALSA's default device is a card that is not there.
    QVERIFY(test::UseAlsaOnlySoundHere(m_dir.path(), "type hw\ncard 31"));
}

void PreviewSoundTest::silentWithoutModuleOrDevice_data() {
    QTest::addColumn<QString>("module");
    QTest::newRow("no sound device") << ModulePath();
    QTest::newRow("no module") << m_dir.filePath(QStringLiteral("none.so"));
    QTest::newRow("not a module") << m_dir.filePath(QStringLiteral("alsa-only.conf"));
}

// Notes go to a preview that can sound nothing; every call returns and the
// preview ends cleanly, its thread with it.
void PreviewSoundTest::silentWithoutModuleOrDevice() {
    QFETCH(QString, module);
    if (module == ModulePath()) {
        QVERIFY(!FluidNotePreview::Open());
    }
    ModuleNotePreview preview(module);
    for (int pitch : {60, 64, 67}) {
        preview.Play(player::mml::kMelodyChannel, 0, pitch, 0.5);
    }
    preview.Play(player::mml::kDrumChannel, 0, 38, 0.5);
}

// The first note loads the module and is heard at its pitch; a later note goes
// to the running synthesizer; each ends when its time is over; the drum kit sounds.
void PreviewSoundTest::notesAreHeardOnTheSink() {
    test::PrivatePulseServer server;
    QString error;
    QVERIFY2(server.Start(m_dir.path(), &error), qPrintable(error));
    server.ApplyToThisProcess();
    {
        const auto direct = FluidNotePreview::Open();
        QVERIFY(direct);
        QCOMPARE(direct->streamKind(), "pulseaudio");
    }

    ModuleNotePreview preview(ModulePath());
    struct Note {
        int channel;
        int pitch;
        bool tuned;
    };
    for (const Note& note :
         {Note{player::mml::kMelodyChannel, 69, true}, Note{player::mml::kMelodyChannel, 76, true},
          Note{player::mml::kDrumChannel, 38, false}}) {
        const QString what =
            QStringLiteral("channel %1 pitch %2").arg(note.channel).arg(note.pitch);
        test::MonitorRecorder recorder(server);
        QVERIFY2(recorder.Start(&error), qPrintable(error));
        preview.Play(note.channel, 0, note.pitch, 0.3);
        const std::optional<test::Sound> sound = RecordSound(recorder, 1.5);
        recorder.Stop();
        QVERIFY2(sound, qPrintable(what + QStringLiteral(": nothing heard")));
        const std::size_t onset = test::AudibleSpan(*sound, kAudible).first;
        if (note.tuned) {
            const double hz = test::NoteFundamental(sound->mono, onset, sound->sampleRate);
            const double want = test::MidiHz(note.pitch);
            QVERIFY2(std::abs(hz - want) < want * 0.03,
                     qPrintable(what + QStringLiteral(": %1 Hz, want %2 Hz").arg(hz).arg(want)));
            // Held, the piano would still ring at a twentieth of its start a second
            // later; ended, it is silent by then.
            const double held = Level(*sound, onset, 0.05, 0.25);
            const double after = Level(*sound, onset, 1.2, 1.5);
            QVERIFY2(after < held * 0.005,
                     qPrintable(what + QStringLiteral(": level %1 after the end, %2 while held")
                                           .arg(after)
                                           .arg(held)));
        }
    }
}

// A sound server that takes the connection and then does not answer (stopped,
// or hung) keeps the first note's load waiting. Ending the preview must not wait
// for it, so that quitting the application does not hang: the preview's thread
// is still inside the connection when its end returns.
void PreviewSoundTest::endsWhileTheSoundServerHangs() {
    test::PrivatePulseServer server;
    QString error;
    const pid_t pid = StartForThisProcess(server, m_dir.path(), &error);
    QVERIFY2(pid > 0, qPrintable(error));
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    {
        ModuleNotePreview preview(ModulePath());
        preview.Play(player::mml::kMelodyChannel, 0, 60, 0.3);
        QTRY_VERIFY(PreviewThreadRuns());
    }
    const bool leftWaiting = PreviewThreadRuns();
    QCOMPARE(::kill(pid, SIGCONT), 0);
    QVERIFY(leftWaiting);
    // Answered at last, the load ends and the thread with it.
    QTRY_VERIFY_WITH_TIMEOUT(!PreviewThreadRuns(), 60000);
}

// The sound server of a desktop can restart in the middle of a run (an update, a
// crash, a change of device). The preview that played on the old one plays on the
// new one: the first note that finds the device silent opens it again.
void PreviewSoundTest::notesAreHeardAgainAfterTheServerRestarts() {
    test::PrivatePulseServer server;
    QString error;
    QVERIFY2(server.Start(m_dir.path(), &error), qPrintable(error));
    server.ApplyToThisProcess();
    ModuleNotePreview preview(ModulePath());
    const auto heard = [&](int pitch, QString* why) {
        test::MonitorRecorder recorder(server);
        if (!recorder.Start(why)) {
            return false;
        }
        preview.Play(player::mml::kMelodyChannel, 0, pitch, 0.3);
        const bool any = RecordSound(recorder, 0.1).has_value();
        recorder.Stop();
        *why = QStringLiteral("pitch %1: nothing heard").arg(pitch);
        return any;
    };
    QVERIFY2(heard(69, &error), qPrintable(error));

    server.Stop();
    QVERIFY2(server.Start(m_dir.path(), &error), qPrintable(error));
    // The first note after the restart may still go to the old device, if it comes
    // before the device has been silent for long enough; the next one is heard.
    bool again = false;
    for (int pitch : {72, 74}) {
        if ((again = heard(pitch, &error))) {
            break;
        }
    }
    QVERIFY2(again, qPrintable(error));
}

// A sound server that stops answering in the middle of a run leaves the device
// silent, and a later note opens it again; the opening waits on the hung server.
// Notes placed meanwhile go on unheard, and the end of the preview is not held up:
// its thread ends while the server still hangs.
void PreviewSoundTest::openingAgainNeverHoldsThePreviewOnAHungServer() {
    test::PrivatePulseServer server;
    QString error;
    const pid_t pid = StartForThisProcess(server, m_dir.path(), &error);
    QVERIFY2(pid > 0, qPrintable(error));
    const auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
    {
        ModuleNotePreview preview(ModulePath());
        {
            test::MonitorRecorder recorder(server);
            QVERIFY2(recorder.Start(&error), qPrintable(error));
            preview.Play(player::mml::kMelodyChannel, 0, 69, 0.3);
            QVERIFY(RecordSound(recorder, 0.1).has_value());
        }
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        // Notes placed one after another until one finds the device silent and the
        // preview opens it again, on its opening thread, which the server holds.
        int pitch = 60;
        QTRY_VERIFY_WITH_TIMEOUT(
            (preview.Play(player::mml::kMelodyChannel, 0, pitch++ % 12 + 60, 0.1),
             PreviewThreadRuns("preview open")),
            10000);
        preview.Play(player::mml::kMelodyChannel, 0, 72, 0.1);
    }
    // Waited for, not checked at once: the end waits for the thread's run to finish,
    // and the thread itself leaves the process a moment later.
    QTRY_VERIFY(!PreviewThreadRuns());
    QVERIFY(PreviewThreadRuns("preview open"));
    // Answered at last, the opening finds itself left and closes its device again.
    QCOMPARE(::kill(pid, SIGCONT), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!PreviewThreadRuns("preview open"), 60000);
}

// The preview's stream is the application's, in the server's list; a while after a
// note it is corked, so an idle application takes no CPU, and the next note starts
// it again and is heard.
void PreviewSoundTest::streamIsNamedAndCorkedBetweenNotes() {
    test::PrivatePulseServer server;
    QString error;
    QVERIFY2(StartForThisProcess(server, m_dir.path(), &error) > 0, qPrintable(error));
    const auto preview = FluidNotePreview::Open();
    QVERIFY(preview);
    using Inputs = QList<test::PrivatePulseServer::SinkInput>;
    Inputs inputs = server.sinkInputs();
    QCOMPARE(inputs.size(), 1);
    QVERIFY(inputs.front().corked);
    QCOMPARE(inputs.front().applicationName, QStringLiteral("Orfaビギナー"));
    QCOMPARE(inputs.front().iconName, QStringLiteral("orfa-beginner"));
    QCOMPARE(inputs.front().role, QStringLiteral("music"));
    for (const int pitch : {69, 72}) {
        test::MonitorRecorder recorder(server);
        QVERIFY2(recorder.Start(&error), qPrintable(error));
        preview->Play(player::mml::kMelodyChannel, 0, pitch, 0.2);
        QVERIFY(!(inputs = server.sinkInputs()).isEmpty());
        QVERIFY2(!inputs.front().corked, "a note plays on a running stream");
        const std::optional<test::Sound> sound = RecordSound(recorder, 0.1);
        QVERIFY2(sound, qPrintable(QStringLiteral("pitch %1: nothing heard").arg(pitch)));
        recorder.Stop();
        QVERIFY(test::WaitProcessingEvents(
            [&] { return (inputs = server.sinkInputs()).size() == 1 && inputs.front().corked; },
            10000));
    }
}

}  // namespace ob

QTEST_GUILESS_MAIN(ob::PreviewSoundTest)
#include "tst_preview_sound.moc"
