// The standby player against the real parts: the built ORFA.EXE started by the real
// process start, the launch steps with the platform's messenger, a private Xvfb and
// a private PulseAudio daemon whose null sink is recorded.

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "platform/close_channel.h"
#include "platform/process_start.h"
#include "platform/standby_link.h"
#include "platform/window_messaging.h"
#include "playback/launcher.h"
#include "playback/standby_player.h"
#include "tests/e2e/desktop.h"
#include "tests/launch/x_server.h"
#include "tests/support/child_processes.h"
#include "tests/support/close_channel_listeners.h"
#include "tests/support/message_boxes.h"
#include "tests/support/pulse_server.h"
#include "tests/support/sound_analysis.h"
#include "tests/support/test_files.h"
#include "tests/support/x11_windows.h"

namespace ob::test {

namespace {

using std::chrono::milliseconds;

constexpr int kStartTimeoutMs = 60000;  // a sanitizer build starts slowly
constexpr int kSoundTimeoutMs = 30000;
constexpr float kAudible = 0.01f;
constexpr double kQuietTailSeconds = 0.4;
// Under the sanitizers a standby answers in a few milliseconds when idle; the
// machine is shared, so a test gives it far longer than the application does.
constexpr milliseconds kTestAnswerWait{3000};

const QString kPlayer = QStringLiteral(OB_REAL_PLAYER);

// The children of this test running `program`.
std::vector<ProcessFacts> ChildrenRunning(const QString& program) {
    std::vector<ProcessFacts> found = ChildProcesses(::getpid());
    std::erase_if(
        found, [&](const ProcessFacts& child) { return !ProcessRunsProgram(child.pid, program); });
    return found;
}

// The standby that is ready and waiting, or 0.
qint64 ReadyStandby(const QString& program = kPlayer) {
    for (const ProcessFacts& child : ChildrenRunning(program)) {
        if (child.name == QLatin1String(kStandbyProcessName)) {
            return child.pid;
        }
    }
    return 0;
}

bool Runs(qint64 pid, const QString& program = kPlayer) {
    return ProcessRunsProgram(pid, program);
}

// The launch steps of the application with the platform's parts, and a standby.
struct Rig {
    explicit Rig(const QString& bundled, milliseconds answerWait = kTestAnswerWait)
        : standby(*starter, bundled, StandbyOptions{answerWait, milliseconds::zero()}) {}

    std::unique_ptr<WindowMessenger> messenger = CreatePlatformWindowMessenger();
    std::unique_ptr<ProcessStarter> starter = CreatePlatformProcessStarter();
    ScriptedMessageBoxes boxes;
    StandbyPlayer standby;
    PlayerLauncher launcher{*messenger, *starter, boxes, &standby};
    PlayerLauncher coldLauncher{*messenger, *starter, boxes};
};

// What the sink played: the recording, and where its notes begin.
struct Heard {
    Sound sound;
    Span span;
    QList<std::size_t> onsets;
};

}  // namespace

class StandbyTest final : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void handOverPlaysWhatAColdStartPlays_data();
    void handOverPlaysWhatAColdStartPlays();
    void failedStandbyFallsBackToAColdStart_data();
    void failedStandbyFallsBackToAColdStart();
    void configuredPlayerIsNeverHandedToTheStandby_data();
    void configuredPlayerIsNeverHandedToTheStandby();
    void closedPlayerIsQuietAndGoneAtTheAnswer_data();
    void closedPlayerIsQuietAndGoneAtTheAnswer();
    void standbyIsSilentUnseenAndIdle();
    void standbyEndsWithItsLinkOrItsDisplay_data();
    void standbyEndsWithItsLinkOrItsDisplay();

  private:
    QString WritePlayFile(const QByteArray& mml);
    // Runs `launch`, records until the piece is over, and closes the player.
    std::optional<Heard> RecordLaunch(const std::function<void()>& launch);
    bool WaitForReadyStandby(Rig& rig, qint64* pid, const QString& program = kPlayer);
    bool WaitForNoPlayerWindow();
    qint64 PlayerWindowPid();

    QTemporaryDir m_work;
    PrivateXServer m_x;
    PrivatePulseServer m_pulse;
    std::unique_ptr<e2e::Desktop> m_desktop;
    std::optional<QTemporaryDir> m_dir;
};

void StandbyTest::initTestCase() {
    QVERIFY(QFileInfo(kPlayer).isExecutable());
    QVERIFY(m_work.isValid());
    QString error;
    QVERIFY2(m_x.Start(PrivateXServer::Kind::Bare, QString(), &error), qPrintable(error));
    QVERIFY2(m_pulse.Start(m_work.path(), &error), qPrintable(error));
    // Every player this test starts inherits the display and the sound server.
    m_pulse.ApplyToThisProcess();
    qputenv("DISPLAY", m_x.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    m_desktop = std::make_unique<e2e::Desktop>(m_x.display(), false);
}

void StandbyTest::init() {
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

void StandbyTest::cleanup() {
    // Players, standbys and stand-ins alike, but not the servers.
    const auto players = [this] {
        std::vector<qint64> found;
        for (const ProcessFacts& child : ChildProcesses(::getpid())) {
            const QString exe =
                QFileInfo(QStringLiteral("/proc/%1/exe").arg(child.pid)).symLinkTarget();
            if (exe == kPlayer || exe.startsWith(m_dir->path() + u'/')) {
                found.push_back(child.pid);
            }
        }
        return found;
    };
    for (const qint64 pid : players()) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    QVERIFY(WaitUntil([&] { return players().empty(); }, kStartTimeoutMs));
}

QString StandbyTest::WritePlayFile(const QByteArray& mml) {
    const QString path = m_dir->filePath(QStringLiteral("tyoi.txt"));
    return WriteBytes(path, mml) ? path : QString();
}

qint64 StandbyTest::PlayerWindowPid() {
    const QList<std::uint32_t> windows =
        m_desktop->visibleWindowsOfClass(QStringLiteral("CN_ORFA"));
    return windows.size() == 1 ? m_desktop->pid(windows.first()) : 0;
}

bool StandbyTest::WaitForNoPlayerWindow() {
    return WaitUntil(
        [&] { return m_desktop->visibleWindowsOfClass(QStringLiteral("CN_ORFA")).isEmpty(); },
        kStartTimeoutMs);
}

bool StandbyTest::WaitForReadyStandby(Rig& rig, qint64* pid, const QString& program) {
    rig.standby.PrepareLater();
    return WaitProcessingEvents([&] { return (*pid = ReadyStandby(program)) != 0; },
                                kStartTimeoutMs);
}

std::optional<Heard> StandbyTest::RecordLaunch(const std::function<void()>& launch) {
    MonitorRecorder recorder(m_pulse);
    QString error;
    if (!recorder.Start(&error)) {
        qWarning("%s", qPrintable(error));
        return std::nullopt;
    }
    launch();
    Heard heard;
    const bool over = WaitProcessingEvents(
        [&] {
            heard.sound = FromRawS16(recorder.raw(), PrivatePulseServer::kSampleRate, 2);
            heard.span = AudibleSpan(heard.sound, kAudible);
            return heard.span.found &&
                   heard.sound.frames() >
                       heard.span.last + std::size_t(kQuietTailSeconds * heard.sound.sampleRate);
        },
        kSoundTimeoutMs);
    recorder.Stop();
    if (!over) {
        return std::nullopt;
    }
    heard.onsets = Onsets(heard.sound);
    return heard;
}

void StandbyTest::handOverPlaysWhatAColdStartPlays_data() {
    QTest::addColumn<QByteArray>("mml");
    QTest::newRow("a melody parted by rests") << QByteArray("P120\r\nd8 _4 m8 _4 s8 _4 <d8\r\n");
    QTest::newRow("a chord and a note parted by rests")
        << QByteArray("P200\r\n[dms]4 _4 l8 _8 >s4\r\n");
}

// The same file, started cold and handed to a standby: the same notes at the same
// distances, at the same pitches, no gap, the same length; and the standby is the
// player whose window shows.
void StandbyTest::handOverPlaysWhatAColdStartPlays() {
    QFETCH(QByteArray, mml);
    const QString playFile = WritePlayFile(mml);
    QVERIFY(!playFile.isEmpty());
    Rig rig(kPlayer);

    const std::optional<Heard> cold =
        RecordLaunch([&] { rig.coldLauncher.LaunchPlayer(kPlayer, playFile); });
    QVERIFY2(cold, "the cold start was not heard");
    rig.coldLauncher.ClosePlayerOnce();
    QVERIFY(WaitForNoPlayerWindow());

    qint64 standby = 0;
    QVERIFY(WaitForReadyStandby(rig, &standby));
    const std::optional<Heard> warm =
        RecordLaunch([&] { rig.launcher.LaunchPlayer(kPlayer, playFile); });
    QVERIFY2(warm, "the handed-over start was not heard");
    QVERIFY(rig.boxes.shown.isEmpty());
    QVERIFY(WaitUntil([&] { return PlayerWindowPid() == standby; }, kStartTimeoutMs));

    QVERIFY2(cold->onsets.size() >= 3, qPrintable(QString::number(cold->onsets.size())));
    QCOMPARE(warm->onsets.size(), cold->onsets.size());
    const int rate = cold->sound.sampleRate;
    for (qsizetype i = 0; i < cold->onsets.size(); ++i) {
        const double coldAt = cold->sound.seconds(cold->onsets[i] - cold->onsets[0]);
        const double warmAt = warm->sound.seconds(warm->onsets[i] - warm->onsets[0]);
        QVERIFY2(std::abs(coldAt - warmAt) < 0.02,
                 qPrintable(QStringLiteral("note %1: %2 s cold, %3 s handed over")
                                .arg(i)
                                .arg(coldAt)
                                .arg(warmAt)));
        const double coldHz = NoteFundamental(cold->sound.mono, cold->onsets[i], rate);
        const double warmHz = NoteFundamental(warm->sound.mono, warm->onsets[i], rate);
        QVERIFY2(coldHz > 0 && std::abs(warmHz / coldHz - 1.0) < 0.03,
                 qPrintable(QStringLiteral("note %1: %2 Hz cold, %3 Hz handed over")
                                .arg(i)
                                .arg(coldHz)
                                .arg(warmHz)));
    }
    const double coldLength = cold->sound.seconds(cold->span.last - cold->span.first);
    const double warmLength = warm->sound.seconds(warm->span.last - warm->span.first);
    QVERIFY2(
        std::abs(coldLength - warmLength) < 0.05,
        qPrintable(QStringLiteral("%1 s cold, %2 s handed over").arg(coldLength).arg(warmLength)));
    QVERIFY(DigitalSilences(warm->sound, warm->span.first, warm->span.last, 64).isEmpty());
}

void StandbyTest::failedStandbyFallsBackToAColdStart_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("none started yet") << QStringLiteral("none");
    QTest::newRow("killed while ready") << QStringLiteral("killed");
    QTest::newRow("stopped while ready") << QStringLiteral("stopped");
    QTest::newRow("stopped while loading") << QStringLiteral("stopped early");
    QTest::newRow("of another build") << QStringLiteral("another build");
}

// A standby that cannot take the file: the player starts as usual and is heard, the
// failed standby is gone, and the next one gets ready.
void StandbyTest::failedStandbyFallsBackToAColdStart() {
    QFETCH(QString, failure);
    const QString playFile = WritePlayFile("P240\r\nd8 _8 m8 _8 s8\r\n");
    QVERIFY(!playFile.isEmpty());
    // The bundled player, or one of another build in its place.
    QString bundled = kPlayer;
    if (failure == u"another build") {
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("another")));
        bundled = m_dir->filePath(QStringLiteral("another/ORFA.EXE"));
        QVERIFY(QFile::copy(QStringLiteral(OB_STAND_IN), bundled));
    }
    // The application's own answer bound: a stopped standby costs no more than that.
    Rig rig(bundled, StandbyOptions{}.answerWait);

    qint64 failed = 0;
    if (failure == u"another build") {
        QVERIFY(WaitForReadyStandby(rig, &failed, bundled));
    } else if (failure == u"killed" || failure == u"stopped") {
        QVERIFY(WaitForReadyStandby(rig, &failed));
        ::kill(static_cast<pid_t>(failed), failure == u"killed" ? SIGKILL : SIGSTOP);
    } else if (failure == u"stopped early") {
        rig.standby.PrepareLater();
        QVERIFY(WaitProcessingEvents([&] { return !ChildrenRunning(kPlayer).empty(); },
                                     kStartTimeoutMs));
        failed = ChildrenRunning(kPlayer).front().pid;
        ::kill(static_cast<pid_t>(failed), SIGSTOP);
    }
    if (failure == u"killed") {
        QVERIFY(WaitUntil([&] { return !Runs(failed); }, kStartTimeoutMs));
    }

    qint64 launchMs = 0;
    const std::optional<Heard> heard = RecordLaunch([&] {
        QElapsedTimer launch;
        launch.start();
        rig.launcher.LaunchPlayer(bundled, playFile);
        launchMs = launch.elapsed();
    });
    QVERIFY2(heard, "nothing was heard");
    // Within the bound the launch steps always keep.
    QVERIFY2(launchMs < 2000, qPrintable(QString::number(launchMs)));
    QVERIFY(rig.boxes.shown.isEmpty());
    QVERIFY(WaitUntil([&] { return PlayerWindowPid() != 0; }, kStartTimeoutMs));
    QVERIFY(PlayerWindowPid() != failed);

    if (failed != 0) {
        // It took nothing in its time: it is ended, never left to wake and play.
        QVERIFY(WaitUntil([&] { return !Runs(failed, bundled); }, kStartTimeoutMs));
    }
    qint64 next = 0;
    QVERIFY(WaitProcessingEvents(
        [&] { return (next = ReadyStandby(bundled)) != 0 && next != failed; }, kStartTimeoutMs));
}

void StandbyTest::configuredPlayerIsNeverHandedToTheStandby_data() {
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("handed");
    QTest::newRow("a copy of the player elsewhere") << true << false;
    QTest::newRow("a link to the bundled player") << false << true;
}

// Only the bundled player itself, by its canonical path, is handed to the standby;
// any other is started as configured while the standby waits on.
void StandbyTest::configuredPlayerIsNeverHandedToTheStandby() {
    QFETCH(bool, copy);
    QFETCH(bool, handed);
    const QString playFile = WritePlayFile("P240\r\nd8 _8 m8\r\n");
    QVERIFY(!playFile.isEmpty());
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("other")));
    const QString configured = m_dir->filePath(QStringLiteral("other/ORFA.EXE"));
    QVERIFY(copy ? QFile::copy(kPlayer, configured) : QFile::link(kPlayer, configured));
    Rig rig(kPlayer);
    qint64 standby = 0;
    QVERIFY(WaitForReadyStandby(rig, &standby));

    rig.launcher.LaunchPlayer(configured, playFile);
    QVERIFY(rig.boxes.shown.isEmpty());
    QVERIFY(WaitUntil([&] { return PlayerWindowPid() != 0; }, kStartTimeoutMs));
    QCOMPARE(PlayerWindowPid() == standby, handed);
    if (!handed) {
        QCOMPARE(ReadyStandby(), standby);
        const std::vector<ProcessFacts> copies = ChildrenRunning(configured);
        QCOMPARE(copies.size(), std::size_t(1));
        ::kill(static_cast<pid_t>(copies.front().pid), SIGKILL);
    }
}

void StandbyTest::closedPlayerIsQuietAndGoneAtTheAnswer_data() {
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("a player started cold") << false;
    QTest::newRow("a standby handed the file") << true;
}

// The close step goes on at the player's answer, before the player's teardown: by
// then its sound has stopped (what the sink still had in hand aside) and its window
// is gone from the screen.
void StandbyTest::closedPlayerIsQuietAndGoneAtTheAnswer() {
    QFETCH(bool, handedOver);
    const QString playFile = WritePlayFile("P60\r\nd1 m1 s1 <d1\r\n");
    QVERIFY(!playFile.isEmpty());
    Rig rig(kPlayer);
    if (handedOver) {
        qint64 standby = 0;
        QVERIFY(WaitForReadyStandby(rig, &standby));
    }
    MonitorRecorder recorder(m_pulse);
    QString error;
    QVERIFY2(recorder.Start(&error), qPrintable(error));
    (handedOver ? rig.launcher : rig.coldLauncher).LaunchPlayer(kPlayer, playFile);
    QVERIFY(WaitProcessingEvents(
        [&] {
            const Sound sound = FromRawS16(recorder.raw(), PrivatePulseServer::kSampleRate, 2);
            const Span span = AudibleSpan(sound, kAudible);
            return span.found && sound.frames() > span.first + std::size_t(sound.sampleRate / 2);
        },
        kSoundTimeoutMs));
    QVERIFY(WaitUntil([&] { return PlayerWindowPid() != 0; }, kStartTimeoutMs));

    rig.launcher.ClosePlayerOnce();
    const MonitorRecorder::Clock::time_point answered = MonitorRecorder::Clock::now();
    QVERIFY(m_desktop->visibleWindowsOfClass(QStringLiteral("CN_ORFA")).isEmpty());
    // A second of the sink after the answer, to see where the sound ended.
    const qsizetype from = recorder.frames();
    QVERIFY(WaitProcessingEvents(
        [&] { return recorder.frames() > from + PrivatePulseServer::kSampleRate; },
        kSoundTimeoutMs));
    recorder.Stop();
    const Sound sound = FromRawS16(recorder.raw(), PrivatePulseServer::kSampleRate, 2);
    const Span span = AudibleSpan(sound, kAudible);
    QVERIFY(span.found);
    const auto late = std::chrono::duration_cast<milliseconds>(
        recorder.timeOfFrame(qsizetype(span.last)) - answered);
    // The sink plays out the few tens of milliseconds it had been given.
    QVERIFY2(late < milliseconds(150), qPrintable(QString::number(late.count())));
}

// While it waits, a standby plays nothing on the sink, shows no window, has no
// endpoint where the close step looks, and takes no time of the processor.
void StandbyTest::standbyIsSilentUnseenAndIdle() {
    Rig rig(kPlayer);
    qint64 standby = 0;
    QVERIFY(WaitForReadyStandby(rig, &standby));
    const qint64 ticksBefore = Facts(standby)->cpuTicks;

    MonitorRecorder recorder(m_pulse);
    QString error;
    QVERIFY2(recorder.Start(&error), qPrintable(error));
    QVERIFY(WaitProcessingEvents(
        [&] { return recorder.frames() >= 3 * PrivatePulseServer::kSampleRate; }, kSoundTimeoutMs));
    recorder.Stop();
    const Sound sound = FromRawS16(recorder.raw(), PrivatePulseServer::kSampleRate, 2);
    QVERIFY(!AudibleSpan(sound, 0.0005f).found);

    const std::optional<ProcessFacts> after = Facts(standby);
    QVERIFY(after && after->name == QLatin1String(kStandbyProcessName));
    QVERIFY2(after->cpuTicks - ticksBefore <= 1,
             qPrintable(QString::number(after->cpuTicks - ticksBefore)));
    QVERIFY(m_desktop->visibleWindowsOfProcess(standby).isEmpty());
    QVERIFY(X11ClientWindowsOfClass(m_x.display(), QStringLiteral("CN_ORFA")).empty());
    QVERIFY(!ListensOnCloseChannel(QStringLiteral("CN_ORFA")));
    QVERIFY(ListCloseChannel(CloseChannelFolder(), QStringLiteral("CN_ORFA")).endpoints.isEmpty());
}

void StandbyTest::standbyEndsWithItsLinkOrItsDisplay_data() {
    QTest::addColumn<bool>("loseDisplay");
    QTest::newRow("the launcher's end") << false;
    QTest::newRow("a lost X server") << true;
}

// A standby never outlives what it waits for: the application that holds its link,
// or the display it would show its window on.
void StandbyTest::standbyEndsWithItsLinkOrItsDisplay() {
    QFETCH(bool, loseDisplay);
    PrivateXServer ownX;
    QString error;
    QVERIFY2(ownX.Start(PrivateXServer::Kind::Bare, QString(), &error), qPrintable(error));
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ownX.display().toLocal8Bit());
    std::optional<Rig> rig(std::in_place, kPlayer);
    qint64 standby = 0;
    const bool ready = WaitForReadyStandby(*rig, &standby);
    qputenv("DISPLAY", display);
    QVERIFY(ready);

    if (loseDisplay) {
        ownX.Kill();
    } else {
        rig.reset();
    }
    QVERIFY(WaitUntil([&] { return !Runs(standby); }, kStartTimeoutMs));
}

}  // namespace ob::test

QTEST_GUILESS_MAIN(ob::test::StandbyTest)
#include "tst_standby.moc"
