// The real ORFA.EXE playing into a private PulseAudio daemon's null sink, whose
// monitor is recorded and compared with the same file's --render WAV; and its end on
// a close while the server hangs.
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "platform/window_messaging_local.h"
#include "platform/window_messaging_x11.h"
#include "player/mml/mml_parser.h"
#include "tests/support/poll_until.h"
#include "tests/support/pulse_server.h"
#include "tests/support/sound_analysis.h"
#include "tests/support/sound_devices.h"
#include "tests/support/test_files.h"
#include "tests/support/x11_windows.h"

namespace {

// Five notes of a clear tone, each parted from the next by a rest, so that every
// onset stands out of the level and the tones do not overlap.
const QByteArray kMelody = "P120 @74 O5 L8 d _ m _ s _ <d _ >s _\r\n";

// Reached by every note well after its attack, and by none of the silent frames.
constexpr float kAudible = 0.01f;

QString PlayerPath() {
    return qEnvironmentVariable("OB_APP_DIR") + QStringLiteral("/ORFA.EXE");
}

// The player on the X display of the test run, never the offscreen platform, whose
// own warnings would mix with what the player prints.
QProcessEnvironment PlayerEnvironment(QProcessEnvironment env) {
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

QString Seconds(std::size_t frames, int rate) {
    return QString::number(double(frames) / rate, 'f', 3);
}

}  // namespace

class TestPlayerSound : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void playsWithoutGapsInTimeAndTune_data();
    void playsWithoutGapsInTimeAndTune();
    void noSoundDeviceIsOneLine_data();
    void noSoundDeviceIsOneLine();
    void endsOnCloseWhileTheServerHangs_data();
    void endsOnCloseWhileTheServerHangs();
    void streamIsNamedAndCorkedOnceThePieceIsOver();

  private:
    ob::test::Sound PlayOnce(bool throughAlsa);

    QTemporaryDir m_dir;
    ob::test::Sound m_rendered;
    ob::player::mml::Score m_score;
    QList<std::size_t> m_renderedOnsets;
};

void TestPlayerSound::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        QSKIP("needs an X display (scripts/with-xvfb.sh)");
    }
    for (const char* tool : {"pulseaudio", "parec", "pactl"}) {
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
    }
    QVERIFY(m_dir.isValid());
    const QString input = m_dir.filePath(QStringLiteral("melody.txt"));
    QVERIFY(ob::test::WriteBytes(input, kMelody));
    const QString wav = m_dir.filePath(QStringLiteral("melody.wav"));
    QCOMPARE(QProcess::execute(PlayerPath(), {QStringLiteral("--render"), wav, input}), 0);
    m_rendered = ob::test::ReadWav(ob::test::ReadBytes(wav));
    QCOMPARE(m_rendered.sampleRate, ob::test::PrivatePulseServer::kSampleRate);
    m_score = ob::player::mml::Parse(QString::fromLatin1(kMelody));
    QCOMPARE(m_score.events.size(), 5);
    // The onset finder itself: on the rendered file every note starts where the score
    // says, counted from the first, give or take the while a tone's attack takes to
    // rise out of the previous tone's tail.
    m_renderedOnsets = ob::test::Onsets(m_rendered);
    const QList<std::size_t>& onsets = m_renderedOnsets;
    QCOMPARE(onsets.size(), m_score.events.size());
    for (qsizetype i = 0; i < onsets.size(); ++i) {
        const double at = m_rendered.seconds(onsets[i] - onsets[0]);
        const double want = m_score.events[i].startSeconds - m_score.events[0].startSeconds;
        QVERIFY2(std::abs(at - want) < 0.02,
                 qPrintable(QStringLiteral("rendered note %1 began at %2 s, want %3 s")
                                .arg(i)
                                .arg(at)
                                .arg(want)));
    }
}

void TestPlayerSound::playsWithoutGapsInTimeAndTune_data() {
    QTest::addColumn<bool>("throughAlsa");
    // The player's own search finds the PulseAudio server first.
    QTest::newRow("pulseaudio driver") << false;
    // No server answers the player's own search, so it takes the ALSA driver with
    // its own period settings, whose default device reaches the server through
    // ALSA's pulse plugin, as on a desktop without a server of its own.
    QTest::newRow("alsa driver") << true;
}

// One start of the player on a fresh server; the monitor's recording, empty when
// the piece was not heard to its end in time.
ob::test::Sound TestPlayerSound::PlayOnce(bool throughAlsa) {
    QTemporaryDir work;
    ob::test::PrivatePulseServer server;
    QString error;
    if (!server.Start(work.path(), &error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    ob::test::MonitorRecorder recorder(server);
    if (!recorder.Start(&error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    QProcess player;
    QProcessEnvironment env = PlayerEnvironment(server.clientEnvironment());
    if (throughAlsa && !ob::test::UseAlsaOnlySound(
                           &env, work.path(),
                           "type pulse\nserver \"" + server.serverAddress().toLocal8Bit() + "\"")) {
        qWarning("cannot write the ALSA configuration");
        return {};
    }
    player.setProcessEnvironment(env);
    player.start(PlayerPath(), {m_dir.filePath(QStringLiteral("melody.txt"))});
    if (!player.waitForStarted()) {
        return {};
    }
    // Until the piece has sounded and the sink has been quiet for a while after it.
    const auto heardAndQuiet = [&] {
        const ob::test::Sound sofar = ob::test::FromRawS16(recorder.raw(), 44100, 2);
        const ob::test::Span span = ob::test::AudibleSpan(sofar, kAudible);
        return span.found &&
               sofar.seconds(span.last) > sofar.seconds(span.first) + m_score.totalSeconds - 0.25 &&
               sofar.seconds(sofar.frames() - span.last) > 0.5;
    };
    const bool heard = ob::test::WaitProcessingEvents(heardAndQuiet, 12000, 50);
    recorder.Stop();
    player.terminate();
    player.waitForFinished(5000);
    return heard ? ob::test::FromRawS16(recorder.raw(), 44100, 2) : ob::test::Sound{};
}

void TestPlayerSound::playsWithoutGapsInTimeAndTune() {
    QFETCH(bool, throughAlsa);
    // A machine that is busy enough can stall any audio thread and its server for
    // longer than the buffer once in a while; a stall is not the fault this looks for,
    // which shows in every run. So a run with gaps is played again once, and only
    // gaps in both runs fail.
    ob::test::Sound heard;
    ob::test::Span span;
    QList<ob::test::Gap> gaps;
    QString gapList;
    for (int run = 0; run < 2 && (run == 0 || !gaps.isEmpty()); ++run) {
        heard = PlayOnce(throughAlsa);
        QVERIFY2(heard.frames() > 0, "the piece was not heard to its end");
        span = ob::test::AudibleSpan(heard, kAudible);
        gaps = ob::test::DigitalSilences(heard, span.first, span.last, 44100 * 5 / 1000);
        gapList += run == 0 ? QStringLiteral("\n  first run:") : QStringLiteral("\n  second run:");
        for (const ob::test::Gap& g : gaps) {
            gapList += QStringLiteral(" %1 s (%2 frames)")
                           .arg(Seconds(g.start - span.first, 44100))
                           .arg(g.frames);
        }
    }
    QVERIFY2(gaps.isEmpty(), qPrintable(QStringLiteral("silences inside the sound:") + gapList));
    const ob::test::Span renderedSpan = ob::test::AudibleSpan(m_rendered, kAudible);

    const double length = heard.seconds(span.last - span.first);
    const double renderedLength = m_rendered.seconds(renderedSpan.last - renderedSpan.first);
    QVERIFY2(
        std::abs(length - renderedLength) <= 0.060,
        qPrintable(QStringLiteral("lasted %1 s, rendered %2 s").arg(length).arg(renderedLength)));

    const QList<std::size_t> onsets = ob::test::Onsets(heard);
    QCOMPARE(onsets.size(), m_score.events.size());
    for (qsizetype i = 0; i < onsets.size(); ++i) {
        const ob::player::mml::Event& e = m_score.events[i];
        // Against the same tone's onset in the rendered file, found the same way.
        const double at = heard.seconds(onsets[i] - onsets[0]);
        const double want = m_rendered.seconds(m_renderedOnsets[i] - m_renderedOnsets[0]);
        QVERIFY2(std::abs(at - want) <= 0.030,
                 qPrintable(
                     QStringLiteral("note %1 began at %2 s, want %3 s").arg(i).arg(at).arg(want)));
        const double hz =
            ob::test::Fundamental(heard.mono, onsets[i] + std::size_t(0.05 * 44100), 44100);
        const double wantHz = ob::test::MidiHz(e.pitch);
        QVERIFY2(
            std::abs(hz - wantHz) / wantHz < 0.02,
            qPrintable(QStringLiteral("note %1: %2 Hz, want %3 Hz").arg(i).arg(hz).arg(wantHz)));
    }
}

void TestPlayerSound::noSoundDeviceIsOneLine_data() {
    QTest::addColumn<QByteArray>("alsaConfig");
    QTest::addColumn<QString>("line");
    QTest::newRow("no server and no card")
        << QByteArray("# no devices\n")
        << QStringLiteral("音声出力装置が見つからないため、音は出ません");
    QTest::newRow("default device on a card that is not there")
        << QByteArray("pcm.!default { type hw card 97 }\n")
        << QStringLiteral("音声出力装置が見つからないため、音は出ません");
}

void TestPlayerSound::noSoundDeviceIsOneLine() {
    QFETCH(QByteArray, alsaConfig);
    QFETCH(QString, line);
    QTemporaryDir work;
    // An ALSA configuration of its own, whatever cards the machine has, and a sound
    // server address where nothing listens.
    const QString alsaConf = work.filePath(QStringLiteral("alsa.conf"));
    QVERIFY(ob::test::WriteBytes(alsaConf, alsaConfig));
    QVERIFY(ob::test::WriteBytes(work.filePath(QStringLiteral("client.conf")), "autospawn = no\n"));
    QProcessEnvironment env = PlayerEnvironment(QProcessEnvironment::systemEnvironment());
    env.insert(QStringLiteral("ALSA_CONFIG_PATH"), alsaConf);
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + work.filePath("none"));
    env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), work.filePath(QStringLiteral("client.conf")));
    env.insert(QStringLiteral("HOME"), work.path());
    const QString input = work.filePath(QStringLiteral("melody.txt"));
    QVERIFY(ob::test::WriteBytes(input, kMelody));

    QProcess player;
    player.setProcessEnvironment(env);
    player.start(PlayerPath(), {input});
    QVERIFY(player.waitForStarted());
    QByteArray errors;
    QTRY_VERIFY_WITH_TIMEOUT((errors += player.readAllStandardError()).contains('\n'), 10000);
    // The window keeps running. That no second line follows can only be seen by
    // listening for a while: this wait is the check itself.
    QTest::qWait(500);
    errors += player.readAllStandardError();
    player.terminate();
    QVERIFY(player.waitForFinished(5000));
    errors += player.readAllStandardError();
    QCOMPARE(QString::fromLocal8Bit(errors), line + u'\n');
}

void TestPlayerSound::endsOnCloseWhileTheServerHangs_data() {
    QTest::addColumn<bool>("throughChannel");
    QTest::addColumn<bool>("whilePlaying");
    QTest::newRow("close message on the channel, server stopped before the start") << true << false;
    QTest::newRow("close box, server stopped before the start") << false << false;
    QTest::newRow("close message on the channel, server stopped while playing") << true << true;
    QTest::newRow("close box, server stopped while playing") << false << true;
}

// A sound server that takes the connection and then never answers (stopped here,
// hung on a desktop) holds the player's sound start in the sound library's own
// waits for the best part of a minute; one that stops while the player plays holds
// its audio thread in a write for as long as it is stopped. The player ends on a
// close all the same, and soon.
void TestPlayerSound::endsOnCloseWhileTheServerHangs() {
    QFETCH(bool, throughChannel);
    QFETCH(bool, whilePlaying);
    QTemporaryDir work;
    ob::test::PrivatePulseServer server;
    QString error;
    QVERIFY2(server.Start(work.path(), &error), qPrintable(error));
    const auto pid = pid_t(server.processId());
    QVERIFY(pid > 0);
    if (!whilePlaying) {
        QCOMPARE(::kill(pid, SIGSTOP), 0);
    }
    const auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });

    QProcess player;
    player.setProcessEnvironment(PlayerEnvironment(server.clientEnvironment()));
    player.start(PlayerPath(), {m_dir.filePath(QStringLiteral("melody.txt"))});
    QVERIFY(player.waitForStarted());
    const QString windowClass = QStringLiteral("CN_ORFA");
    // Shown, so that the close reaches the window and its end of the run, not the
    // quick end of a player that has no window yet.
    QTRY_VERIFY_WITH_TIMEOUT(!ob::test::X11ClientWindowsOfClass({}, windowClass).empty(), 10000);
    if (whilePlaying) {
        // The player's stream plays on the server; then the server stops under it.
        QTRY_VERIFY_WITH_TIMEOUT(!server
                                      .Pactl({QStringLiteral("list"), QStringLiteral("short"),
                                              QStringLiteral("sink-inputs")})
                                      .trimmed()
                                      .isEmpty(),
                                 10000);
        QCOMPARE(::kill(pid, SIGSTOP), 0);
    }
    // A hang has no sign to wait for: the player is given the time to run into the
    // stopped server's waits, which is what this test closes it in.
    QTest::qWait(300);
    QCOMPARE(player.state(), QProcess::Running);

    const std::unique_ptr<ob::WindowMessenger> messenger =
        throughChannel ? ob::CreateLocalWindowMessenger({}) : ob::CreateX11WindowMessenger({});
    QElapsedTimer timer;
    timer.start();
    // What it answers is not the point: the channel's requester gives up after its
    // time, and the X11 one is content once the window is withdrawn.
    (void)messenger->CloseWindowOfClass(windowClass, std::chrono::milliseconds(2000));
    // A bound for a hang, far above an end that does not wait for the server.
    QVERIFY(player.waitForFinished(10000));
    qInfo("the close took %lld ms", timer.elapsed());
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.exitCode(), 0);
}

// The sound server lists the player's stream under the player's own name, icon and
// role; once the piece is over, the window left open keeps no running stream, so
// the player takes no CPU and the sink may sleep.
void TestPlayerSound::streamIsNamedAndCorkedOnceThePieceIsOver() {
    QTemporaryDir work;
    ob::test::PrivatePulseServer server;
    QString error;
    QVERIFY2(server.Start(work.path(), &error), qPrintable(error));
    QProcess player;
    player.setProcessEnvironment(PlayerEnvironment(server.clientEnvironment()));
    player.start(PlayerPath(), {m_dir.filePath(QStringLiteral("melody.txt"))});
    QVERIFY(player.waitForStarted());
    const auto terminate = qScopeGuard([&] {
        player.terminate();
        player.waitForFinished(5000);
    });
    QList<ob::test::PrivatePulseServer::SinkInput> inputs;
    QTRY_VERIFY_WITH_TIMEOUT((inputs = server.sinkInputs()).size() == 1 && !inputs.front().corked,
                             10000);
    QCOMPARE(inputs.front().applicationName, QStringLiteral("Orfa プレーヤー"));
    QCOMPARE(inputs.front().iconName, QStringLiteral("orfa-beginner"));
    QCOMPARE(inputs.front().role, QStringLiteral("music"));
    // The piece, its tail and the idle time; the window stays open.
    QTRY_VERIFY_WITH_TIMEOUT((inputs = server.sinkInputs()).size() == 1 && inputs.front().corked,
                             int(m_score.totalSeconds * 1000) + 10000);
    QCOMPARE(player.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestPlayerSound)
#include "tst_player_sound.moc"
