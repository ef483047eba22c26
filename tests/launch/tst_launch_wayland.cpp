// The launch steps where the window system hides the player's windows: this test
// program and the player on Qt's wayland platform, on a private headless weston,
// with no X display; then the player on X11 beside it, and the real application on
// X11 with its player on wayland. The player is the real ORFA.EXE throughout, and
// players are counted by their processes, not by their windows.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/close_channel.h"
#include "platform/process_start.h"
#include "platform/window_messaging.h"
#include "playback/launcher.h"
#include "tests/e2e/desktop.h"
#include "tests/support/close_channel_listeners.h"
#include "tests/support/message_boxes.h"
#include "tests/support/sound_devices.h"
#include "tests/support/x11_windows.h"
#include "wayland_server.h"
#include "x_server.h"

namespace ob::test {
namespace {

constexpr int kStartTimeoutMs = 30000;
constexpr int kAppStartTimeoutMs = 60000;  // a sanitizer build starts slowly
const QString kPlayerClass = QStringLiteral("CN_ORFA");

// Started by main() before the application connects to it.
PrivateWaylandServer* g_compositor = nullptr;

struct PlatformLaunch {
    std::unique_ptr<WindowMessenger> messenger = CreatePlatformWindowMessenger();
    std::unique_ptr<ProcessStarter> starter = CreatePlatformProcessStarter();
    ScriptedMessageBoxes boxes;
    PlayerLauncher launcher{*messenger, *starter, boxes};
};

// Whether the player can be reached as the launch steps reach it: on its close
// channel, or by its window on the X display of the environment.
bool PlayerReachable() {
    return ListensOnCloseChannel(kPlayerClass) ||
           !X11ClientWindowsOfClass(QString(), kPlayerClass).empty();
}

bool WritePlayFile(const QString& path, const QByteArray& melody) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("P120\r\n" + melody + "\r\n") > 0;
}

// A copy made by a hard link where the file system allows one: a sanitizer build
// of the application is large.
bool LinkOrCopy(const QString& from, const QString& to) {
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ||
           QFile::copy(from, to);
}

}  // namespace

class LaunchWaylandTest final : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void twoLaunchesLeaveOnePlayer_data();
    void twoLaunchesLeaveOnePlayer();
    void staleEndpointNeitherBlocksNorConfusesTheNextLaunch();
    void junkInTheChannelFolderIsClearedWithinTheBound();
    void closeWhileLoadingEndsThePlayer_data();
    void closeWhileLoadingEndsThePlayer();
    void applicationOnX11ClosesItsPlayerOnWayland();

  private:
    QString PlayerOnPlatform(const QString& platform);
    std::vector<qint64> players(const QString& executable) const {
        return ProcessesOf(executable, m_runtime);
    }
    bool WaitForOnePlayer(const QString& executable, qint64 notPid, qint64* pid);

    QString m_runtime;
    QString m_realPlayer;
    PrivateXServer m_x;
    std::optional<QTemporaryDir> m_dir;
    QString m_playFile;
    std::vector<QString> m_executables;
};

void LaunchWaylandTest::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    m_runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    QVERIFY(!m_runtime.isEmpty());
    m_realPlayer = QFileInfo(QStringLiteral(OB_REAL_PLAYER)).canonicalFilePath();
    QVERIFY(PlayerPathAccepted(m_realPlayer));
    QString error;
    QVERIFY2(m_x.Start(PrivateXServer::Kind::Bare, QString(), &error), qPrintable(error));
    // The players play while they are closed, on a sound device every machine has.
    QVERIFY(ob::test::UseAlsaOnlySoundHere(m_runtime, "type null"));
}

void LaunchWaylandTest::init() {
    // Inside the runtime folder, which lies in the build tree, so that hard links work.
    m_dir.emplace(QDir(m_runtime).filePath(QStringLiteral("work-XXXXXX")));
    QVERIFY(m_dir->isValid());
    m_playFile = m_dir->filePath(QStringLiteral("tyoi.txt"));
    QVERIFY(WritePlayFile(m_playFile, "d4 r4 m4 f4 s4 l4 c4 <d4"));
    m_executables = {m_realPlayer};
    // Every player inherits the session of this program unless a row says otherwise.
    qunsetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "wayland");
    qputenv("WAYLAND_DISPLAY", g_compositor->socketName().toLocal8Bit());
}

void LaunchWaylandTest::cleanup() {
    bool anyLeft = false;
    for (const QString& executable : m_executables) {
        for (const qint64 pid : players(executable)) {
            anyLeft = true;
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        QVERIFY(WaitUntil([&] { return players(executable).empty(); }, 5000));
    }
    if (anyLeft) {
        // Killed players leave their endpoints; the next test starts without them.
        for (const QString& path : ListCloseChannel(CloseChannelFolder(), kPlayerClass).endpoints) {
            QFile::remove(path);
        }
    }
    m_dir.reset();
}

// The bundled player, on the wayland platform it inherits, or made to take the X
// display by Qt's own option, which wins over QT_QPA_PLATFORM.
QString LaunchWaylandTest::PlayerOnPlatform(const QString& platform) {
    if (platform == u"wayland") {
        return m_realPlayer;
    }
    qputenv("DISPLAY", m_x.display().toLocal8Bit());
    const QString folder = m_dir->filePath(QStringLiteral("x11 player"));
    const QString path = QDir(folder).filePath(QStringLiteral("ORFA.EXE"));
    QFile script(path);
    if (!QDir().mkpath(folder) || !script.open(QIODevice::WriteOnly)) {
        return {};
    }
    script.write("#!/bin/sh\nexec '" + QFile::encodeName(m_realPlayer) +
                 "' -platform xcb \"$@\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

bool LaunchWaylandTest::WaitForOnePlayer(const QString& executable, qint64 notPid, qint64* pid) {
    const bool one = WaitUntil(
        [&] {
            const std::vector<qint64> players = this->players(executable);
            return players.size() == 1 && players.front() != notPid && PlayerReachable();
        },
        kStartTimeoutMs);
    if (!one) {
        qWarning("players running: %zu", players(executable).size());
        return false;
    }
    *pid = players(executable).front();
    return true;
}

void LaunchWaylandTest::twoLaunchesLeaveOnePlayer_data() {
    QTest::addColumn<QString>("platform");
    QTest::newRow("player on wayland, no X display") << "wayland";
    QTest::newRow("player on X11 beside the wayland session") << "xcb";
}

void LaunchWaylandTest::twoLaunchesLeaveOnePlayer() {
    QFETCH(QString, platform);
    const QString player = PlayerOnPlatform(platform);
    QVERIFY(!player.isEmpty());
    PlatformLaunch steps;

    steps.launcher.LaunchPlayer(player, m_playFile);
    qint64 first = 0;
    QVERIFY(WaitForOnePlayer(m_realPlayer, 0, &first));
    if (platform == u"xcb") {
        QVERIFY(WaitUntil(
            [&] { return X11ClientWindowsOfClass(m_x.display(), kPlayerClass).size() == 1; },
            kStartTimeoutMs));
    }
    QVERIFY(WaitUntil([&] { return ob::test::HoldsNullSoundDevice(first); }, kStartTimeoutMs));

    QElapsedTimer timer;
    timer.start();
    steps.launcher.LaunchPlayer(player, m_playFile);
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(WaitUntil([&] { return !ProcessRunsProgram(first, m_realPlayer); }, 1000));
    qint64 second = 0;
    QVERIFY(WaitForOnePlayer(m_realPlayer, first, &second));
    QVERIFY(WaitUntil([&] { return ob::test::HoldsNullSoundDevice(second); }, kStartTimeoutMs));
    QCOMPARE(players(m_realPlayer), std::vector<qint64>{second});

    timer.restart();
    steps.launcher.ClosePlayerOnce();
    const qint64 closeMs = timer.elapsed();
    QVERIFY2(closeMs < 2000, qPrintable(QString::number(closeMs)));
    // The answer comes as the player's last act; the process is gone right after.
    QVERIFY(WaitUntil([&] { return !ProcessRunsProgram(second, m_realPlayer); }, 1000));
    QVERIFY(players(m_realPlayer).empty());
    QVERIFY(!PlayerReachable());
    QVERIFY(steps.boxes.shown.isEmpty());
    qInfo("closing the playing player took %lld ms", closeMs);
}

void LaunchWaylandTest::staleEndpointNeitherBlocksNorConfusesTheNextLaunch() {
    PlatformLaunch steps;
    steps.launcher.LaunchPlayer(m_realPlayer, m_playFile);
    qint64 killed = 0;
    QVERIFY(WaitForOnePlayer(m_realPlayer, 0, &killed));
    ::kill(static_cast<pid_t>(killed), SIGKILL);
    QVERIFY(WaitUntil([&] { return !ProcessRunsProgram(killed, m_realPlayer); }, 5000));
    const QStringList left = ListCloseChannel(CloseChannelFolder(), kPlayerClass).endpoints;
    QCOMPARE(left.size(), 1);
    QVERIFY(left.front().endsWith(u'.' + QString::number(killed)));

    QElapsedTimer timer;
    timer.start();
    steps.launcher.LaunchPlayer(m_realPlayer, m_playFile);
    // Far below the two seconds after which the closing gives up on a player.
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!QFileInfo::exists(left.front()));
    qint64 next = 0;
    QVERIFY(WaitForOnePlayer(m_realPlayer, killed, &next));
    QCOMPARE(ListCloseChannel(CloseChannelFolder(), kPlayerClass).endpoints.size(), 1);

    steps.launcher.ClosePlayerOnce();
    QVERIFY(WaitUntil([&] { return !ProcessRunsProgram(next, m_realPlayer); }, 1000));
    QVERIFY(ListCloseChannel(CloseChannelFolder(), kPlayerClass).endpoints.isEmpty());
    QVERIFY(steps.boxes.shown.isEmpty());
}

// 100,000 files under the names of the player's endpoints (left by a tool, a
// backup, a full disk's debris): the launches stay within the close loop's 2 s,
// still close the player, and clear the files that are ours.
void LaunchWaylandTest::junkInTheChannelFolderIsClearedWithinTheBound() {
    const QString folder = CloseChannelFolder();
    QVERIFY(QDir().mkpath(folder));
    constexpr int kJunk = 100000;
    for (int i = 0; i < kJunk; ++i) {
        // Numbers no process has, so that none of them is taken for a player's.
        const QByteArray name = QFile::encodeName(
            QDir(folder).filePath(QStringLiteral("cn_orfa.%1").arg(900000000 + i)));
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    QCOMPARE(ListCloseChannel(folder, kPlayerClass).strays.size(), kJunk);
    const auto cleanJunk = qScopeGuard([&] {
        for (const QString& path : ListCloseChannel(folder, kPlayerClass).strays) {
            QFile::remove(path);
        }
    });

    PlatformLaunch steps;
    qint64 previous = 0;
    qsizetype left = kJunk;
    // Each lookup clears what its time allows, and the next goes on from there.
    for (int launch = 1; launch <= 10 && left > 0; ++launch) {
        QElapsedTimer timer;
        timer.start();
        steps.launcher.LaunchPlayer(m_realPlayer, m_playFile);
        const qint64 elapsed = timer.elapsed();
        left = ListCloseChannel(folder, kPlayerClass).strays.size();
        qInfo("launch %d with the junk: %lld ms, %lld files left", launch, elapsed, qint64(left));
        // A bound for a hang: the loop's 2 s, and room for a loaded machine.
        QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));
        qint64 next = 0;
        QVERIFY(WaitForOnePlayer(m_realPlayer, previous, &next));
        previous = next;
    }
    QCOMPARE(left, 0);
    QVERIFY(steps.boxes.shown.isEmpty());
}

void LaunchWaylandTest::closeWhileLoadingEndsThePlayer_data() {
    QTest::addColumn<bool>("compositorStopped");
    QTest::addColumn<int>("melodyBytes");
    QTest::newRow("compositor does not answer: no window yet") << true << 30;
    QTest::newRow("long play file still being read") << false << 1024 * 1024;
}

void LaunchWaylandTest::closeWhileLoadingEndsThePlayer() {
    QFETCH(bool, compositorStopped);
    QFETCH(int, melodyBytes);
    PrivateWaylandServer stopped;
    if (compositorStopped) {
        QString error;
        QVERIFY2(stopped.Start(&error), qPrintable(error));
        stopped.Pause();
        qputenv("WAYLAND_DISPLAY", stopped.socketName().toLocal8Bit());
    }
    QByteArray melody;
    while (melody.size() < melodyBytes) {
        melody += "d8 r8 m8 f8 s8 l8 c8 <d8> ";
    }
    QVERIFY(WritePlayFile(m_playFile, melody));

    QProcess player;
    player.setProgram(m_realPlayer);
    player.setArguments({m_playFile});
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start();
    QVERIFY(player.waitForStarted(kStartTimeoutMs));
    QVERIFY(WaitUntil(PlayerReachable, kStartTimeoutMs));

    PlatformLaunch steps;
    QElapsedTimer timer;
    timer.start();
    steps.launcher.ClosePlayerOnce();
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(player.waitForFinished(1000));
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.exitCode(), 0);
    QVERIFY(ListCloseChannel(CloseChannelFolder(), kPlayerClass).endpoints.isEmpty());
    qInfo("closing the loading player took %lld ms", timer.elapsed());
}

void LaunchWaylandTest::applicationOnX11ClosesItsPlayerOnWayland() {
    // The installed layout: the application and its player side by side, in a
    // folder of this test, where the application keeps its settings and play file.
    const QString folder = m_dir->filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkpath(folder));
    const QString app = QDir(folder).filePath(QStringLiteral("orfa-beginner"));
    const QString player = QDir(folder).filePath(QStringLiteral("ORFA.EXE"));
    QVERIFY(LinkOrCopy(QStringLiteral(OB_APP_FOLDER "/orfa-beginner"), app));
    QVERIFY(LinkOrCopy(m_realPlayer, player));
    const QString playerExe = QFileInfo(player).canonicalFilePath();
    m_executables.push_back(playerExe);

    // The application takes the X display by Qt's option; its player inherits the
    // wayland session.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_x.display());
    QProcess application;
    application.setProcessEnvironment(environment);
    application.setProgram(app);
    application.setArguments({QStringLiteral("-platform"), QStringLiteral("xcb")});
    application.setProcessChannelMode(QProcess::ForwardedChannels);
    application.start();
    QVERIFY(application.waitForStarted(kStartTimeoutMs));

    const e2e::Desktop desktop(m_x.display(), false);
    QList<std::uint32_t> windows;
    QVERIFY(e2e::WaitFor(
        [&] {
            windows = desktop.visibleWindowsNamed(application.processId(),
                                                  QStringLiteral("Orfaビギナー Ver.2.0"));
            return windows.size() == 1 || application.state() == QProcess::NotRunning;
        },
        kAppStartTimeoutMs));
    QCOMPARE(windows.size(), 1);
    const std::optional<QRect> rect = desktop.geometry(windows.front());
    QVERIFY(rect);
    // Places in the client area at the bottom of the window (297 pixels high, under
    // the menu bar): the convert button, and a previous-note line, which a
    // conversion needs chosen first.
    const QPoint client(rect->x(), rect->bottom() + 1 - 297);
    const QPoint convert = client + QPoint(646, 23);
    QVERIFY(desktop.Click(client + QPoint(42, 59 + 6 * 16 + 3)));

    QVERIFY(desktop.Click(convert));
    qint64 first = 0;
    QVERIFY(WaitForOnePlayer(playerExe, 0, &first));
    QVERIFY(WaitUntil([&] { return ob::test::HoldsNullSoundDevice(first); }, kStartTimeoutMs));
    QVERIFY(desktop.Click(convert));
    qint64 second = 0;
    QVERIFY(WaitForOnePlayer(playerExe, first, &second));
    QVERIFY(WaitUntil([&] { return ob::test::HoldsNullSoundDevice(second); }, kStartTimeoutMs));
    QCOMPARE(players(playerExe), std::vector<qint64>{second});
    // It is on wayland: the X display has no window of it.
    QVERIFY(X11ClientWindowsOfClass(m_x.display(), kPlayerClass).empty());

    // Closing the application's window closes its player.
    QVERIFY(desktop.SendDeleteWindow(windows.front()));
    // The marked line was never saved in a score file: いいえ at the stop's question.
    QVERIFY2(e2e::AnswerNo(desktop, application, kAppStartTimeoutMs),
             "the unsaved grid was not asked about");
    QVERIFY(application.waitForFinished(kStartTimeoutMs));
    QCOMPARE(application.exitCode(), 0);
    QVERIFY(WaitUntil([&] { return players(playerExe).empty(); }, 1000));
}

}  // namespace ob::test

int main(int argc, char** argv) {
    // The compositor first: Qt's wayland platform connects to it in QGuiApplication.
    ob::test::PrivateWaylandServer compositor;
    QString error;
    if (!compositor.Start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    ob::test::g_compositor = &compositor;
    qunsetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "wayland");
    qputenv("WAYLAND_DISPLAY", compositor.socketName().toLocal8Bit());
    QGuiApplication app(argc, argv);
    ob::test::LaunchWaylandTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_launch_wayland.moc"
