// The installed application places notes under a user's real clicks on a private
// X server and sounds each one at once on a private PulseAudio daemon, whose null
// sink is recorded: the note's pitch is heard, a rest is not.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>
#include <optional>

#include "tests/e2e/desktop.h"
#include "tests/e2e/installed_build.h"
#include "tests/e2e/score_window_places.h"
#include "tests/launch/x_server.h"
#include "tests/support/pulse_server.h"
#include "tests/support/sound_analysis.h"
#include "tests/support/test_files.h"

namespace ob::e2e {

namespace {

constexpr int kStartTimeoutMs = 60000;  // a sanitizer build starts slowly
// The first note loads the synthesizer and its SoundFont, slowly under the sanitizers.
constexpr int kSoundTimeoutMs = 20000;
constexpr float kAudible = 0.01f;

}  // namespace

class PreviewEndToEndTest final : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void placedNotesAreHeard();

  private:
    // Clicks a cell and records what the sink plays in the `seconds` after the
    // first sound; nothing when no sound came in time.
    std::optional<test::Sound> ClickAndRecord(QPoint client, int column, int line, int button,
                                              int timeoutMs);
    // Until the sink has been quiet for `quietSeconds`: what sounded before is over.
    bool WaitForQuiet(double quietSeconds, int timeoutMs);

    QTemporaryDir m_work;
    test::PrivateXServer m_x;
    test::PrivatePulseServer m_pulse;
    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<QProcess> m_app;
};

void PreviewEndToEndTest::initTestCase() {
    const QString missing =
        MissingTool({"xdotool", "xwininfo", "Xvfb", "pulseaudio", "parec", "pactl"});
    QVERIFY2(missing.isEmpty(),
             qPrintable(missing + QStringLiteral(" is not installed (scripts/install-deps.sh)")));
    QVERIFY(m_work.isValid());
    QString error;
    QVERIFY2(m_x.Start(test::PrivateXServer::Kind::Bare, QString(), &error), qPrintable(error));
    QVERIFY2(m_pulse.Start(m_work.path(), &error), qPrintable(error));
    m_desktop = std::make_unique<Desktop>(m_x.display(), false);
}

void PreviewEndToEndTest::cleanupTestCase() {
    EndStartedProgram(m_app, m_work.path());
}

std::optional<test::Sound> PreviewEndToEndTest::ClickAndRecord(QPoint client, int column, int line,
                                                               int button, int timeoutMs) {
    test::MonitorRecorder recorder(m_pulse);
    QString error;
    if (!recorder.Start(&error)) {
        qWarning("%s", qPrintable(error));
        return std::nullopt;
    }
    if (!m_desktop->Click(client + CellPoint(column, line), button)) {
        return std::nullopt;
    }
    std::optional<test::Sound> heard;
    WaitFor(
        [&] {
            const test::Sound sound =
                test::FromRawS16(recorder.raw(), test::PrivatePulseServer::kSampleRate, 2);
            const test::Span span = test::AudibleSpan(sound, kAudible);
            if (span.found && sound.frames() > span.first + std::size_t(sound.sampleRate / 3)) {
                heard = sound;
            }
            return heard.has_value();
        },
        timeoutMs);
    return heard;
}

bool PreviewEndToEndTest::WaitForQuiet(double quietSeconds, int timeoutMs) {
    test::MonitorRecorder recorder(m_pulse);
    QString error;
    if (!recorder.Start(&error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return WaitFor(
        [&] {
            const test::Sound sound =
                test::FromRawS16(recorder.raw(), test::PrivatePulseServer::kSampleRate, 2);
            const test::Span span = test::AudibleSpan(sound, kAudible);
            const std::size_t quietFrom = span.found ? span.last : 0;
            return sound.frames() > quietFrom + std::size_t(quietSeconds * sound.sampleRate);
        },
        timeoutMs);
}

void PreviewEndToEndTest::placedNotesAreHeard() {
    QString error;
    const std::optional<InstalledBuild> installed =
        InstallBuild(m_work.filePath(QStringLiteral("prefix")), &error);
    QVERIFY2(installed, qPrintable(error));
    QProcessEnvironment environment = m_pulse.clientEnvironment();
    QVERIFY2(SetUpFreshUser(&environment, m_work.path(), m_x.display(), &error), qPrintable(error));
    m_app = StartInHome(installed->program, environment, m_work.path(), &error);
    QVERIFY2(m_app, qPrintable(error));

    const std::uint32_t score =
        WaitForOneWindow(*m_desktop, *m_app, kScoreCaption.toString(), kStartTimeoutMs);
    QVERIFY2(score != 0, "the score window did not appear");
    const std::optional<QPoint> client = m_desktop->clientPoint(score, kScoreClientHeight);
    QVERIFY(client);

    // The first note loads the synthesizer; the second goes to the running one.
    struct Placed {
        int column;
        int line;
        int pitch;  // treble: line 4 is middle C ("d" of group 2), line 9 is A above it
    };
    for (const Placed& note : {Placed{0, 4, 60}, Placed{2, 9, 69}}) {
        const std::optional<test::Sound> sound =
            ClickAndRecord(*client, note.column, note.line, 1, kSoundTimeoutMs);
        QVERIFY2(sound, qPrintable(QStringLiteral("line %1: nothing heard; application said:\n%2")
                                       .arg(note.line)
                                       .arg(QString::fromLocal8Bit(test::ReadBytes(
                                           m_work.filePath(QStringLiteral("app.log")))))));
        const std::size_t onset = test::AudibleSpan(*sound, kAudible).first;
        const double hz = test::NoteFundamental(sound->mono, onset, sound->sampleRate);
        const double want = test::MidiHz(note.pitch);
        QVERIFY2(
            std::abs(hz - want) < want * 0.03,
            qPrintable(
                QStringLiteral("line %1: %2 Hz, want %3 Hz").arg(note.line).arg(hz).arg(want)));
        QVERIFY2(WaitForQuiet(0.3, kSoundTimeoutMs), "the note does not end");
    }
    // A rest (the right button) sounds nothing.
    QVERIFY(!ClickAndRecord(*client, 4, 9, 3, 1500));

    QVERIFY(m_desktop->SendDeleteWindow(score));
    // The placed notes were never saved: the stop asks about them first; いいえ lets them go.
    QVERIFY2(AnswerNo(*m_desktop, *m_app, kStartTimeoutMs), "the unsaved grid was not asked about");
    QVERIFY(m_app->waitForFinished(kStartTimeoutMs));
    QCOMPARE(m_app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app->exitCode(), 0);
}

}  // namespace ob::e2e

QTEST_GUILESS_MAIN(ob::e2e::PreviewEndToEndTest)
#include "tst_preview_end_to_end.moc"
