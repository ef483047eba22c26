// Window messaging and the launch steps against real X servers: a bare Xvfb, one run
// by the reparenting openbox, one that refuses every client, and none at all. The
// player is a small X client (test_window.cpp) started either by the test or by the
// launch steps; the real ORFA.EXE is tested the same way when it is built.

#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/process_start.h"
#include "platform/window_messaging.h"
#include "playback/launcher.h"
#include "tests/support/message_boxes.h"
#include "tests/support/sound_devices.h"
#include "tests/support/x11_windows.h"
#include "x_server.h"

namespace ob::test {
namespace {

using namespace std::chrono_literals;

// A limit for a start that hangs. The waits end as soon as their condition holds, so a long limit
// costs time only in a failing run.
constexpr int kStartTimeoutMs = 30000;
// The test window reads its part from these. cleanup() unsets them all, because
// SetLaunchEnvironment() puts some into this process, where a later test would hand them on. A new
// variable has to be added here too.
const char* const kWindowVariables[] = {"OB_TEST_WINDOW_CLASS", "OB_TEST_ON_CLOSE",
                                        "OB_TEST_NO_PROTOCOL",  "OB_TEST_DECOYS",
                                        "OB_TEST_REPORT",       "OB_TEST_EVENTS"};

// The defaults describe an ordinary player: the right class, a window that is destroyed on the
// close message, no extra windows and no record of events.
struct WindowOptions {
    QString windowClass = QStringLiteral("CN_ORFA");
    QString onClose;  // destroy (default), unmap, ignore
    bool noProtocol = false;
    bool decoys = false;
    // Where the window notes the close messages it gets; left empty, the variable for it is not
    // set.
    QString eventsFile;
};

// A file that is not there yet reads like an empty one, so callers can poll for the first line.
// Skipping empty parts drops the piece after the last line end.
QStringList ReadLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Joins the process ids with blanks for a failure message, as in "812 845".
QString PidList(const std::vector<qint64>& pids) {
    QStringList names;
    for (const qint64 pid : pids) {
        names.push_back(QString::number(pid));
    }
    return names.join(u' ');
}

const char* ServerName(bool managed) {
    return managed ? "openbox" : "no window manager";
}

// The launch steps as the application puts them together, with a record of their boxes.
struct PlatformLaunch {
    // Messenger and starter are owned here and handed to the launcher by reference, so they have
    // to stand before it: built earlier and destroyed later.
    std::unique_ptr<WindowMessenger> messenger = CreatePlatformWindowMessenger();
    std::unique_ptr<ProcessStarter> starter = CreatePlatformProcessStarter();
    ScriptedMessageBoxes boxes;
    PlayerLauncher launcher{*messenger, *starter, boxes};
};

}  // namespace

// The two X servers start once in initTestCase() and serve all rows. What a row adds, such as its
// folder, processes and variables, is set up in init() or the test and taken back in cleanup(),
// which Qt Test calls after each row, also after a failed one.
class LaunchX11Test final : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void findsWindowByClassInAnyCase_data();
    void findsWindowByClassInAnyCase();
    void closeMessageClosesTheWindow_data();
    void closeMessageClosesTheWindow();
    void menusAndHiddenWindowsOfTheClassAreNotPlayers_data();
    void menusAndHiddenWindowsOfTheClassAreNotPlayers();
    void windowThatKeepsOpenIsWaitedForAndNeverKilled_data();
    void windowThatKeepsOpenIsWaitedForAndNeverKilled();

    void closingBeforeAStartGivesUpAfterTwoSeconds_data();
    void closingBeforeAStartGivesUpAfterTwoSeconds();
    void twoLaunchesLeaveOnePlayer_data();
    void twoLaunchesLeaveOnePlayer();
    void closeOnceClosesThePlayer_data();
    void closeOnceClosesThePlayer();
    void closeOnceWithoutPlayerSendsNothing_data();
    void closeOnceWithoutPlayerSendsNothing();
    void pathsReachTheProgramWhole_data();
    void pathsReachTheProgramWhole();
    void withoutDisplayNothingIsFoundAndThePlayerStillStarts_data();
    void withoutDisplayNothingIsFoundAndThePlayerStillStarts();

#ifdef OB_REAL_PLAYER
    void realPlayerIsFoundClosedAndReplaced_data();
    void realPlayerIsFoundClosedAndReplaced();
    void stoppedPlayerKeepsNoOtherFromClosing_data();
    void stoppedPlayerKeepsNoOtherFromClosing();
#endif

  private:
#ifdef OB_REAL_PLAYER
    // Returns the play file's path and switches the environment to the real player, so it has to
    // be called before the launch.
    QString UseRealPlayer(const QByteArray& text);
    std::vector<qint64> RealPlayerPids();
#endif
    void AddServerColumn();
    void AddServerRows();
    bool UseServerOfRow();
    QProcess* StartWindow(const WindowOptions& options);
    void SetLaunchEnvironment(const WindowOptions& options, const QString& reportPath);
    QString PlayerCopy(const QString& folderName);
    QString NewReportPath();
    bool Report(const QString& path, WindowReport* report);
    std::size_t playerWindowCount() const;

    // Shared by all rows, so a player window left on either of them would be found by the next
    // row; cleanup() waits until both have none.
    PrivateXServer m_bare;
    PrivateXServer m_managed;
    // The display of the current row. StartWindow() and playerWindowCount() read it, so a test
    // sets it first, through UseServerOfRow() or by hand.
    QString m_display;
    std::optional<QTemporaryDir> m_dir;
    // Windows started by StartWindow(), as children of the test. The pointer it returns is good
    // until cleanup() clears this list.
    std::vector<std::unique_ptr<QProcess>> m_windows;
    // Processes that the launch steps started. No QProcess stands for them here, so cleanup() ends
    // them by their pid and program.
    std::vector<WindowReport> m_detached;
    // Not set back between rows: the number only has to differ from the one before.
    int m_reports = 0;
    // No value means that the variable was not set, which is something else than set to an empty
    // text.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_savedVariables;
};

void LaunchX11Test::initTestCase() {
    // The messenger has to work inside any Qt application, also one with no X display.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    // Checked once at the start: without the program, each later test would run into its own
    // failure to start a window.
    QVERIFY(QFileInfo(QStringLiteral(OB_TEST_WINDOW)).isExecutable());
    // The names that tests redirect, to another display, platform or sound device. They are read
    // before any test runs, so cleanup() can go back to the same state after each row.
    for (const char* name : {"DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM", "ALSA_CONFIG_PATH",
                             "PULSE_SERVER", "PULSE_CLIENTCONFIG"}) {
        // qgetenv() gives an empty array for an unset variable and for an empty one alike, hence
        // the separate question.
        m_savedVariables.emplace_back(name, qEnvironmentVariableIsSet(name)
                                                ? std::optional<QByteArray>(qgetenv(name))
                                                : std::nullopt);
    }
    QString error;
    QVERIFY2(m_bare.Start(PrivateXServer::Kind::Bare, QString(), &error), qPrintable(error));
    QVERIFY2(m_managed.Start(PrivateXServer::Kind::WithWindowManager, QString(), &error),
             qPrintable(error));
}

void LaunchX11Test::init() {
    // Replaces the folder each time. This also removes one that is left when a failed check ends
    // cleanup() before its last line.
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

// The order matters: first the processes end, then the variables go back, then the screens are
// seen to be empty, and the folder goes last because the started players have their program files
// in it.
void LaunchX11Test::cleanup() {
    for (const std::unique_ptr<QProcess>& window : m_windows) {
        window->kill();
        // Waits for the end, so that no QProcess is destroyed below with its process still
        // running.
        window->waitForFinished(3000);
    }
    m_windows.clear();
    for (const WindowReport& started : m_detached) {
        // A process id can be given to another program once its process has ended, so the kill
        // goes only to one that still runs the reported program.
        if (ProcessRunsProgram(started.pid, started.executable)) {
            ::kill(static_cast<pid_t>(started.pid), SIGKILL);
        }
    }
    m_detached.clear();
    // Must also cover variables that this row did not set; unsetting one that is not there does no
    // harm.
    for (const char* name : kWindowVariables) {
        qunsetenv(name);
    }
    for (const auto& [name, value] : m_savedVariables) {
        // Set again only if it was set before; otherwise it is removed, since an empty DISPLAY
        // would not be the old state.
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }
    // The next test starts from empty screens.
    for (const QString& display : {m_bare.display(), m_managed.display()}) {
        // The server removes the windows of a killed client a moment after the process is gone,
        // hence a wait and not a single look.
        QVERIFY(WaitUntil(
            [&] { return X11ClientWindowsOfClass(display, QStringLiteral("CN_ORFA")).empty(); },
            5000));
    }
    m_dir.reset();
}

// UseServerOfRow() fetches this column by its name. Tables with more columns call this first, so
// the value for the server comes first in their rows.
void LaunchX11Test::AddServerColumn() {
    QTest::addColumn<bool>("managed");
}

// One row a server, for the tests that need nothing else.
void LaunchX11Test::AddServerRows() {
    AddServerColumn();
    for (const bool managed : {false, true}) {
        QTest::newRow(ServerName(managed)) << managed;
    }
}

// Returns false and leaves the check to the caller: a QVERIFY in here would leave only this
// helper, and the test would go on.
bool LaunchX11Test::UseServerOfRow() {
    QFETCH(bool, managed);
    m_display = managed ? m_managed.display() : m_bare.display();
    // The messenger and the players started by the launch steps take the display from the
    // environment of this process.
    qputenv("DISPLAY", m_display.toLocal8Bit());
    // Tells a server that has died from a messenger that finds nothing, which would look alike in
    // the tests.
    if (!DisplayAccepts(m_display)) {
        qWarning("the X server on %s has gone", qPrintable(m_display));
        return false;
    }
    return true;
}

QString LaunchX11Test::NewReportPath() {
    // A new name for each start: with m_reports at 2 the next is report-3.txt. The report of an
    // earlier window can so not be taken for that of a later one.
    return m_dir->filePath(QStringLiteral("report-%1.txt").arg(++m_reports));
}

// Waits for a player started by the launch steps and puts it on the list for cleanup(). A launch
// whose report is not fetched this way leaves a process that cleanup() does not know.
bool LaunchX11Test::Report(const QString& path, WindowReport* report) {
    if (!WaitForReport(path, kStartTimeoutMs, report)) {
        return false;
    }
    m_detached.push_back(*report);
    return true;
}

// Returns once the window has reported itself mapped, so a lookup right after it can find the
// window. Null means that it did not come up in time.
QProcess* LaunchX11Test::StartWindow(const WindowOptions& options) {
    const QString reportPath = NewReportPath();
    // A copy for this child alone. A stubborn window can so run beside a player that the launch
    // steps start later with the default behaviour.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("OB_TEST_WINDOW_CLASS"), options.windowClass);
    environment.insert(QStringLiteral("OB_TEST_REPORT"), reportPath);
    if (!options.onClose.isEmpty()) {
        environment.insert(QStringLiteral("OB_TEST_ON_CLOSE"), options.onClose);
    }
    if (options.noProtocol) {
        environment.insert(QStringLiteral("OB_TEST_NO_PROTOCOL"), QStringLiteral("1"));
    }
    if (options.decoys) {
        environment.insert(QStringLiteral("OB_TEST_DECOYS"), QStringLiteral("1"));
    }
    if (!options.eventsFile.isEmpty()) {
        environment.insert(QStringLiteral("OB_TEST_EVENTS"), options.eventsFile);
    }
    // Goes into m_windows only when the window is up. On the way out with null it is destroyed
    // here, and the destructor of QProcess kills what still runs.
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProgram(QStringLiteral(OB_TEST_WINDOW));
    process->start();
    WindowReport report;
    if (!process->waitForStarted(kStartTimeoutMs) ||
        !WaitForReport(reportPath, kStartTimeoutMs, &report) || report.displayState != u"mapped") {
        qWarning("the test window did not come up");
        return nullptr;
    }
    m_windows.push_back(std::move(process));
    // Later windows may make the vector move its entries, but only the owning pointers move; the
    // QProcess behind the returned one stays where it is.
    return m_windows.back().get();
}

// The launch steps start the player with the play file as its only argument, so the
// test window started through them learns its part from the inherited environment.
void LaunchX11Test::SetLaunchEnvironment(const WindowOptions& options, const QString& reportPath) {
    // Covers class, report, close behaviour and events file. The options noProtocol and decoys are
    // not passed on here, so they work only through StartWindow().
    qputenv("OB_TEST_WINDOW_CLASS", options.windowClass.toUtf8());
    qputenv("OB_TEST_REPORT", reportPath.toUtf8());
    // An empty option leaves the variable as it is. A second call in the same row does not take
    // back a behaviour that the first one set.
    if (!options.onClose.isEmpty()) {
        qputenv("OB_TEST_ON_CLOSE", options.onClose.toUtf8());
    }
    if (!options.eventsFile.isEmpty()) {
        qputenv("OB_TEST_EVENTS", options.eventsFile.toUtf8());
    }
}

// The launcher takes only a path that ends in ORFA.EXE, so the test window is copied under that
// name. QFile::copy() does not overwrite, so use a folder name once in a row. A failure is only
// logged; the path comes back all the same and the test fails at the launch.
QString LaunchX11Test::PlayerCopy(const QString& folderName) {
    const QString folder = m_dir->filePath(folderName);
    const QString path = QDir(folder).filePath(QStringLiteral("ORFA.EXE"));
    if (!QDir().mkpath(folder) || !QFile::copy(QStringLiteral(OB_TEST_WINDOW), path) ||
        !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        qWarning("could not copy the test window to %s", qPrintable(path));
    }
    return path;
}

std::size_t LaunchX11Test::playerWindowCount() const {
    return X11ClientWindowsOfClass(m_display, QStringLiteral("CN_ORFA")).size();
}

void LaunchX11Test::findsWindowByClassInAnyCase_data() {
    AddServerColumn();
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");
    for (const bool managed : {false, true}) {
        const char* server = ServerName(managed);
        // Puts the server in front of the name, as in "openbox: prefix only", so that a failure
        // tells which of the two it was.
        const auto row = [&](const char* name, const char* query, bool found) {
            QTest::addRow("%s: %s", server, name) << managed << QString::fromUtf8(query) << found;
        };
        row("same letters", "CN_ORFA", true);
        row("spelling of the close loop", "CN_orfa", true);
        row("all lower case", "cn_orfa", true);
        row("mixed", "cN_OrFa", true);
        row("prefix only", "CN_ORF", false);
        row("longer", "CN_ORFA2", false);
        row("trailing blank", "CN_ORFA ", false);
        // The WM_CLASS property of an X window holds two strings, instance and class. Only the
        // second may match.
        row("instance name is not the class", "launch_test_window", false);
        row("empty", "", false);
    }
}

void LaunchX11Test::findsWindowByClassInAnyCase() {
    QFETCH(QString, query);
    QFETCH(bool, found);
    QVERIFY(UseServerOfRow());
    // The default options: one window of class CN_ORFA, which the queries are meant for.
    QVERIFY(StartWindow({}));
    // A window of another program stands beside it.
    WindowOptions other;
    other.windowClass = QStringLiteral("Xterm");
    QVERIFY(StartWindow(other));

    const std::unique_ptr<WindowMessenger> messenger = CreatePlatformWindowMessenger();
    QCOMPARE(messenger->CloseWindowOfClass(query, 2000ms), found);
    // A match closes the one player, 1 to 0; any other query must leave it open. The other
    // program's window is not of this class and does not count.
    QCOMPARE(playerWindowCount(), found ? 0u : 1u);
}

void LaunchX11Test::closeMessageClosesTheWindow_data() {
    AddServerColumn();
    QTest::addColumn<QString>("onClose");
    for (const bool managed : {false, true}) {
        const char* server = ServerName(managed);
        QTest::addRow("%s: destroys its window", server) << managed << "destroy";
        // A window that is hidden but still exists has to count as closed, or the messenger would
        // wait out its whole time for it.
        QTest::addRow("%s: only hides its window", server) << managed << "unmap";
    }
}

void LaunchX11Test::closeMessageClosesTheWindow() {
    QFETCH(QString, onClose);
    QVERIFY(UseServerOfRow());
    WindowOptions options;
    options.onClose = onClose;
    options.eventsFile = m_dir->filePath(QStringLiteral("events.txt"));
    QProcess* window = StartWindow(options);
    QVERIFY(window);
    const std::unique_ptr<WindowMessenger> messenger = CreatePlatformWindowMessenger();
    QCOMPARE(playerWindowCount(), 1u);

    QElapsedTimer timer;
    timer.start();
    // Spelled as in the closing loop, while the window has CN_ORFA. True says that a window was
    // found.
    QVERIFY(messenger->CloseWindowOfClass(QStringLiteral("CN_orfa"), 2000ms));
    // Less than the time allowed, so the call came back because the window went and not because
    // its time was up.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    // Gone when the call returns: no waiting on the test's side.
    QCOMPARE(playerWindowCount(), 0u);
    QVERIFY(!messenger->CloseWindowOfClass(QStringLiteral("CN_ORFA"), 2000ms));
    // One line after two calls: the second one found nothing and sent nothing, also where the
    // window is only hidden.
    QCOMPARE(ReadLines(options.eventsFile), QStringList{QStringLiteral("WM_DELETE_WINDOW")});
    if (onClose == u"destroy") {
        // Only for the row that destroys its window. A program that hides it need not end, and its
        // process is left to cleanup().
        QVERIFY(window->waitForFinished(2000));
    }
    // Nothing is left to close.
    QVERIFY(!messenger->CloseWindowOfClass(QStringLiteral("CN_ORFA"), 2000ms));
}

void LaunchX11Test::menusAndHiddenWindowsOfTheClassAreNotPlayers_data() {
    AddServerRows();
}

void LaunchX11Test::menusAndHiddenWindowsOfTheClassAreNotPlayers() {
    QVERIFY(UseServerOfRow());
    WindowOptions options;
    // Makes the program open a menu and a hidden window of the same class beside its real one.
    options.decoys = true;
    QVERIFY(StartWindow(options));
    // The count used by the tests leaves out the extra windows too, so one is the right number
    // here.
    QCOMPARE(playerWindowCount(), 1u);

    const std::unique_ptr<WindowMessenger> messenger = CreatePlatformWindowMessenger();
    QVERIFY(messenger->CloseWindowOfClass(QStringLiteral("CN_ORFA"), 2000ms));
    // The menu and the hidden window of the same program are no reason to go on.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!messenger->CloseWindowOfClass(QStringLiteral("CN_ORFA"), 2000ms));
    // Had one of the extra windows been taken for a player, the call would have waited up to 2000
    // ms for it to go.
    QVERIFY(timer.elapsed() < 1000);
}

void LaunchX11Test::windowThatKeepsOpenIsWaitedForAndNeverKilled_data() {
    AddServerColumn();
    QTest::addColumn<bool>("noProtocol");
    for (const bool managed : {false, true}) {
        const char* server = ServerName(managed);
        QTest::addRow("%s: ignores the close message", server) << managed << false;
        QTest::addRow("%s: does not take WM_DELETE_WINDOW", server) << managed << true;
    }
}

void LaunchX11Test::windowThatKeepsOpenIsWaitedForAndNeverKilled() {
    QFETCH(bool, noProtocol);
    QVERIFY(UseServerOfRow());
    WindowOptions options;
    options.onClose = QStringLiteral("ignore");
    // Such a window does not announce that it takes WM_DELETE_WINDOW, and it ignores the message
    // as well.
    options.noProtocol = noProtocol;
    options.eventsFile = m_dir->filePath(QStringLiteral("events.txt"));
    QProcess* window = StartWindow(options);
    QVERIFY(window);

    const std::unique_ptr<WindowMessenger> messenger = CreatePlatformWindowMessenger();
    QElapsedTimer timer;
    timer.start();
    // True although the window is still there: the result says that one was found, not that it
    // closed. A loop that runs until nothing is found therefore needs a time limit of its own.
    QVERIFY(messenger->CloseWindowOfClass(QStringLiteral("CN_ORFA"), 300ms));
    const qint64 elapsed = timer.elapsed();
    // The call uses up its 300 ms, less 10 for rounding, and then comes back. The upper limit is
    // wide for a loaded machine.
    QVERIFY2(elapsed >= 290 && elapsed < 1500, qPrintable(QString::number(elapsed)));

    // The window writes its record in its own process, which may be later than the return of the
    // call.
    QVERIFY(WaitUntil([&] { return !ReadLines(options.eventsFile).isEmpty(); }, 2000));
    // The same for both rows: the message is sent once, also to a window that does not announce
    // the protocol.
    QCOMPARE(ReadLines(options.eventsFile), QStringList{QStringLiteral("WM_DELETE_WINDOW")});
    // Here a timeout is the wanted outcome: 300 ms later the process still runs, so nothing has
    // ended it by force.
    QVERIFY(!window->waitForFinished(300));
    QCOMPARE(playerWindowCount(), 1u);
}

void LaunchX11Test::closingBeforeAStartGivesUpAfterTwoSeconds_data() {
    AddServerRows();
}

void LaunchX11Test::closingBeforeAStartGivesUpAfterTwoSeconds() {
    QVERIFY(UseServerOfRow());
    WindowOptions stubborn;
    // Set only in the environment of this child. The player launched below gets the defaults and
    // would close normally.
    stubborn.onClose = QStringLiteral("ignore");
    QVERIFY(StartWindow(stubborn));

    const QString reportPath = NewReportPath();
    SetLaunchEnvironment({}, reportPath);
    PlatformLaunch steps;

    QElapsedTimer timer;
    timer.start();
    steps.launcher.LaunchPlayer(PlayerCopy(QStringLiteral("player")),
                                m_dir->filePath(QStringLiteral("tyoi.txt")));
    const qint64 elapsed = timer.elapsed();
    // About the two seconds of the closing, with room above for a slow machine. A much shorter
    // time would mean that the stubborn window was not waited for.
    QVERIFY2(elapsed >= 1900 && elapsed < 3500, qPrintable(QString::number(elapsed)));

    // The new player starts all the same, beside the one that would not go.
    WindowReport report;
    // Puts the new player on the list for cleanup(); the stubborn one is a child and is ended
    // there as well.
    QVERIFY(Report(reportPath, &report));
    QVERIFY(WaitUntil([&] { return playerWindowCount() == 2; }, 5000));
    QVERIFY(steps.boxes.shown.isEmpty());
}

void LaunchX11Test::twoLaunchesLeaveOnePlayer_data() {
    AddServerRows();
}

void LaunchX11Test::twoLaunchesLeaveOnePlayer() {
    QVERIFY(UseServerOfRow());
    PlatformLaunch steps;
    const QString player = PlayerCopy(QStringLiteral("player"));
    const QString playFile = m_dir->filePath(QStringLiteral("tyoi.txt"));

    const QString firstReport = NewReportPath();
    // Set before the launch, because a process gets the environment as it is at its start. The
    // second launch therefore has its own report path.
    SetLaunchEnvironment({}, firstReport);
    steps.launcher.LaunchPlayer(player, playFile);
    WindowReport first;
    // The first window has to be up before the next launch. A lookup made earlier could miss it,
    // and two players would be left.
    QVERIFY(Report(firstReport, &first));
    QCOMPARE(playerWindowCount(), 1u);

    const QString secondReport = NewReportPath();
    SetLaunchEnvironment({}, secondReport);
    QElapsedTimer timer;
    timer.start();
    steps.launcher.LaunchPlayer(player, playFile);
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    // The first player's window was gone before the second was started; its process
    // ends right after.
    QVERIFY(WaitUntil([&] { return !ProcessRunsProgram(first.pid, first.executable); }, 2000));

    WindowReport second;
    QVERIFY(Report(secondReport, &second));
    // Two process ids show that the second report comes from a new process and not from the first
    // player.
    QVERIFY(second.pid != first.pid);
    QCOMPARE(playerWindowCount(), 1u);
    QVERIFY(steps.boxes.shown.isEmpty());
}

void LaunchX11Test::closeOnceClosesThePlayer_data() {
    AddServerRows();
}

void LaunchX11Test::closeOnceClosesThePlayer() {
    QVERIFY(UseServerOfRow());
    QProcess* window = StartWindow({});
    QVERIFY(window);
    PlatformLaunch steps;

    QElapsedTimer timer;
    timer.start();
    steps.launcher.ClosePlayerOnce();
    QVERIFY(timer.elapsed() < 2000);
    // Counted without waiting: the call itself waits until the window is gone.
    QCOMPARE(playerWindowCount(), 0u);
    // The process may end a little after its window, so it gets up to two seconds.
    QVERIFY(window->waitForFinished(2000));
}

void LaunchX11Test::closeOnceWithoutPlayerSendsNothing_data() {
    AddServerRows();
}

void LaunchX11Test::closeOnceWithoutPlayerSendsNothing() {
    QVERIFY(UseServerOfRow());
    WindowOptions bystander;
    // Begins with CN_ORFA on purpose: a comparison of the first letters only would close this
    // window.
    bystander.windowClass = QStringLiteral("CN_ORFA_EDITOR");
    bystander.eventsFile = m_dir->filePath(QStringLiteral("events.txt"));
    QProcess* window = StartWindow(bystander);
    QVERIFY(window);
    PlatformLaunch steps;

    QElapsedTimer timer;
    timer.start();
    steps.launcher.ClosePlayerOnce();
    // With no player there is nothing to wait for, so the call must come back well before its two
    // seconds.
    QVERIFY(timer.elapsed() < 1000);
    // A message sent by mistake would come in a moment: that none does can only be
    // seen by watching for a while, which is this wait.
    QTest::qWait(200);
    QVERIFY(ReadLines(bystander.eventsFile).isEmpty());
    QCOMPARE(X11ClientWindowsOfClass(m_display, QStringLiteral("CN_ORFA_EDITOR")).size(), 1u);
    QCOMPARE(window->state(), QProcess::Running);
    QVERIFY(steps.boxes.shown.isEmpty());
}

// The columns are the player's folder and the play file. In each row both have characters that a
// shell or a split command line would change or cut.
void LaunchX11Test::pathsReachTheProgramWhole_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("playFile");
    QTest::newRow("blanks") << "Program Files/Orfa 2"
                            << "my songs/tyoi copy.txt";
    QTest::newRow("double quotes") << "the \"player\""
                                   << "say \"hi\".txt";
    QTest::newRow("single quotes") << "it's here"
                                   << "don't.txt";
    // With a shell in between, $HOME and the star would be expanded and the semicolon would end
    // the command.
    QTest::newRow("shell characters") << "a;b&c|d $(x) `y` *"
                                      << "$HOME; rm -rf x && echo > y.txt";
    // Each literal holds a single backslash. On the systems that X11 runs on here it is an
    // ordinary character of a file name and must arrive as it is.
    QTest::newRow("leading dash and backslash") << "-x\\y"
                                                << "-p\\q.txt";
    QTest::newRow("Japanese") << QStringLiteral("音楽 フォルダ") << QStringLiteral("曲　一.txt");
}

void LaunchX11Test::pathsReachTheProgramWhole() {
    QFETCH(QString, folder);
    QFETCH(QString, playFile);
    // Set by hand, since this table has no column for the server. One server is enough: a window
    // manager has no part in how arguments are passed.
    m_display = m_bare.display();
    qputenv("DISPLAY", m_display.toLocal8Bit());
    const QString player = PlayerCopy(folder);
    const QString playPath = m_dir->filePath(playFile);
    const QString reportPath = NewReportPath();
    SetLaunchEnvironment({}, reportPath);

    PlatformLaunch steps;
    steps.launcher.LaunchPlayer(player, playPath);
    QVERIFY(steps.boxes.shown.isEmpty());

    WindowReport report;
    QVERIFY(Report(reportPath, &report));
    // Compared in canonical form, because the temporary folder may itself be reached through a
    // link.
    QCOMPARE(report.executable, QFileInfo(player).canonicalFilePath());
    // Exactly two entries, the program path as it was launched and the play file. A path split at
    // a blank would give more.
    QCOMPARE(report.argv, (QStringList{player, playPath}));
}

void LaunchX11Test::withoutDisplayNothingIsFoundAndThePlayerStillStarts_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("DISPLAY not set") << "unset";
    QTest::newRow("no server on that display") << "absent";
    QTest::newRow("DISPLAY is no display name") << "garbage";
    QTest::newRow("server refuses the connection") << "refusing";
}

void LaunchX11Test::withoutDisplayNothingIsFoundAndThePlayerStillStarts() {
    QFETCH(QString, kind);
    // A player on another display must not be found through a display that fails.
    m_display = m_bare.display();
    // StartWindow() gives the child its display from m_display, so this process's own DISPLAY can
    // be spoiled below without touching this player.
    QVERIFY(StartWindow({}));

    // Declared outside the branch that starts it, so that the server lives until the end of the
    // test.
    PrivateXServer refusing;
    // Points to a file that does not exist, so no cookies of the session can open a display for
    // the test.
    qputenv("XAUTHORITY", m_dir->filePath(QStringLiteral("no-such-cookies")).toLocal8Bit());
    if (kind == u"unset") {
        qunsetenv("DISPLAY");
    } else if (kind == u"absent") {
        int number = 4711;
        // An X server on display N listens on the socket XN in this folder. The search goes up to
        // a number without such a file, so no running server is met by chance.
        while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
            ++number;
        }
        qputenv("DISPLAY", ":" + QByteArray::number(number));
    } else if (kind == u"garbage") {
        qputenv("DISPLAY", "this is not a display");
    } else {
        QString error;
        QVERIFY2(refusing.Start(PrivateXServer::Kind::RefusingClients, m_dir->path(), &error),
                 qPrintable(error));
        qputenv("DISPLAY", refusing.display().toLocal8Bit());
        // Makes sure that the row tests what it says: a server that let clients in would turn it
        // into an ordinary launch.
        QVERIFY(!DisplayAccepts(refusing.display()));
    }

    PlatformLaunch steps;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!steps.messenger->CloseWindowOfClass(QStringLiteral("CN_ORFA"), 2000ms));
    // An empty name stands for the display in the environment, so this looks where the messenger
    // has just looked.
    QVERIFY(X11ClientWindowsOfClass(QString(), QStringLiteral("CN_ORFA")).empty());
    // A display that cannot be reached must not use up the time meant for a window that closes
    // slowly.
    QVERIFY(timer.elapsed() < 1000);

    const QString reportPath = NewReportPath();
    SetLaunchEnvironment({}, reportPath);
    steps.launcher.LaunchPlayer(PlayerCopy(QStringLiteral("player")),
                                m_dir->filePath(QStringLiteral("tyoi.txt")));
    // Also without a display, closing must pass quietly: the check below covers both calls and
    // expects no box.
    steps.launcher.ClosePlayerOnce();
    QVERIFY(steps.boxes.shown.isEmpty());
    WindowReport report;
    QVERIFY(Report(reportPath, &report));
    // Comes from the started player itself, so it did run, and it had the same unusable display.
    QCOMPARE(report.displayState, QStringLiteral("no-display"));
    // The player on the working display was left alone.
    QCOMPARE(X11ClientWindowsOfClass(m_bare.display(), QStringLiteral("CN_ORFA")).size(), 1u);
}

#ifdef OB_REAL_PLAYER
// The real player on the display of the row, playing `text`; the play file, or
// empty when it cannot be written.
QString LaunchX11Test::UseRealPlayer(const QByteArray& text) {
    // This test program runs offscreen; the player has to take the X display.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The player plays while it is closed, on a sound device that every machine has.
    const QString playFile = m_dir->filePath(QStringLiteral("tyoi.txt"));
    QFile file(playFile);
    // A write of 0 bytes counts as a failure too, so an empty text gives an empty path. On success
    // the file is closed on return, and its content is complete before a player reads it.
    if (!ob::test::UseAlsaOnlySoundHere(m_dir->path(), "type null") ||
        !file.open(QIODevice::WriteOnly) || file.write(text) <= 0) {
        return {};
    }
    return playFile;
}

// The processes of the player windows on the display; each is ended at the cleanup.
// The X server hands a later client the same window ids, so players are told apart
// by their process.
std::vector<qint64> LaunchX11Test::RealPlayerPids() {
    std::vector<qint64> pids;
    const QString executable = QFileInfo(QStringLiteral(OB_REAL_PLAYER)).canonicalFilePath();
    for (const std::uint32_t window :
         X11ClientWindowsOfClass(m_display, QStringLiteral("CN_ORFA"))) {
        pids.push_back(WindowPid(m_display, window));
        // Callers poll this function, so the same process can be listed many times. cleanup()
        // checks each entry first and passes over those that have ended.
        m_detached.push_back({pids.back(), executable, {}, {}});
    }
    return pids;
}

void LaunchX11Test::realPlayerIsFoundClosedAndReplaced_data() {
    AddServerRows();
}

void LaunchX11Test::realPlayerIsFoundClosedAndReplaced() {
    QVERIFY(UseServerOfRow());
    const QString playFile = UseRealPlayer("P120\r\nd4 r4 m4 f4\r\n");
    QVERIFY(!playFile.isEmpty());
    const QString player = QStringLiteral(OB_REAL_PLAYER);
    QVERIFY(PlayerPathAccepted(player));
    PlatformLaunch steps;

    steps.launcher.LaunchPlayer(player, playFile);
    QVERIFY2(WaitUntil([&] { return playerWindowCount() == 1; }, kStartTimeoutMs),
             DisplayAccepts(m_display) ? "no player window" : "the X server has gone");
    // at(0) needs an entry, which the wait for one window above provides.
    const qint64 first = RealPlayerPids().at(0);
    QVERIFY(first > 0);

    steps.launcher.LaunchPlayer(player, playFile);
    QVERIFY(WaitUntil(
        [&] {
            const std::vector<qint64> pids = RealPlayerPids();
            // One player alone is not enough, since that is also true before the first one goes;
            // its pid has to be a new one.
            return pids.size() == 1 && pids[0] != first;
        },
        kStartTimeoutMs));
    QVERIFY(steps.boxes.shown.isEmpty());
    QVERIFY(WaitUntil([&] { return playerWindowCount() == 1; }, kStartTimeoutMs));
    QCOMPARE(playerWindowCount(), 1u);

    QElapsedTimer timer;
    timer.start();
    // The real player is playing at this moment and must still go within the two seconds.
    steps.launcher.ClosePlayerOnce();
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(playerWindowCount(), 0u);
    QVERIFY(steps.boxes.shown.isEmpty());
}

void LaunchX11Test::stoppedPlayerKeepsNoOtherFromClosing_data() {
    AddServerRows();
}

// One player stopped (SIGSTOP: a debugger, a frozen session, a hung sound library),
// and 変換 pressed again and again: every press closes the player the last one
// started, and the press itself stays within the close loop's bound.
void LaunchX11Test::stoppedPlayerKeepsNoOtherFromClosing() {
    QVERIFY(UseServerOfRow());
    // Long enough to play on through every press.
    const QString playFile = UseRealPlayer("P60\r\nd1 r1 m1 f1 s1 l1 c1 <d1\r\n");
    QVERIFY(!playFile.isEmpty());
    const QString player = QStringLiteral(OB_REAL_PLAYER);
    const QString executable = QFileInfo(player).canonicalFilePath();
    // Reads the players anew at each call, in ascending order, so that lists printed for different
    // presses compare easily.
    const auto playerPids = [this] {
        std::vector<qint64> pids = RealPlayerPids();
        std::sort(pids.begin(), pids.end());
        return pids;
    };
    PlatformLaunch steps;
    steps.launcher.LaunchPlayer(player, playFile);
    QVERIFY(WaitUntil([&] { return playerPids().size() == 1; }, kStartTimeoutMs));
    const qint64 stopped = playerPids().front();
    // Checked before the signal is sent: kill() with pid 0 would stop the whole process group,
    // this test included.
    QVERIFY(stopped > 0);
    // SIGSTOP cannot be caught. The window stays on the server while its program answers nothing,
    // and the close message remains unread.
    QCOMPARE(::kill(pid_t(stopped), SIGSTOP), 0);

    // 0 means no press yet. It matches no player, so the first press skips the check for an older
    // one.
    qint64 previous = 0;
    for (int press = 1; press <= 4; ++press) {
        QElapsedTimer timer;
        timer.start();
        steps.launcher.LaunchPlayer(player, playFile);
        const qint64 elapsed = timer.elapsed();
        // A bound for a hang: the loop's 2 s, and room for a loaded machine.
        QVERIFY2(elapsed < 3000,
                 qPrintable(QStringLiteral("press %1: %2 ms").arg(press).arg(elapsed)));
        // The player of the last press has ended: its close was answered as it went.
        if (previous != 0) {
            // Looks once and only then waits: the process may end shortly after its window.
            QVERIFY2(!ProcessRunsProgram(previous, executable) ||
                         WaitUntil([&] { return !ProcessRunsProgram(previous, executable); }, 2000),
                     qPrintable(QStringLiteral("press %1 left the player before it").arg(press)));
        }
        // Declared outside the lambda, so that the last list seen is still there for the failure
        // message.
        std::vector<qint64> pids;
        QVERIFY2(WaitUntil(
                     [&] {
                         pids = playerPids();
                         // Exactly the stopped player and a new one. With 100 stopped and 200 from
                         // the press before, {100, 300} passes, while {100, 200} and {100, 200,
                         // 300} go on waiting.
                         return pids.size() == 2 &&
                                std::find(pids.begin(), pids.end(), stopped) != pids.end() &&
                                std::find(pids.begin(), pids.end(), previous) == pids.end();
                     },
                     kStartTimeoutMs),
                 qPrintable(QStringLiteral("press %1: players %2, the stopped one %3")
                                .arg(press)
                                .arg(PidList(pids))
                                .arg(stopped)));
        // Of the two, the one that is not the stopped player was started by this press, and the
        // next press has to close it.
        previous = pids.front() == stopped ? pids.back() : pids.front();
        QVERIFY(steps.boxes.shown.isEmpty());
    }
    ::kill(pid_t(stopped), SIGKILL);
}
#endif

}  // namespace ob::test

int main(int argc, char** argv) {
    // Run as the application does on a platform without X, so that the messenger is
    // seen to need nothing of Qt's own display connection.
    std::vector<char*> arguments(argv, argv + argc);
    // Arrays and not literals, because argv takes pointers to writable characters. They live in
    // main() for as long as the application does.
    char platformOption[] = "-platform";
    char platformName[] = "offscreen";
    // Goes in right after the program name, so "tst -v1" becomes "tst -platform offscreen -v1".
    arguments.insert(arguments.begin() + 1, {platformOption, platformName});
    // Taken before the closing null is added, which argv needs but argc does not count.
    // QGuiApplication keeps a reference to this variable, so it has to outlive the application.
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    QGuiApplication app(count, arguments.data());
    ob::test::LaunchX11Test test;
    // QGuiApplication has by now taken its own options out of both count and list, so Qt Test sees
    // only those meant for it.
    return QTest::qExec(&test, count, arguments.data());
}

#include "tst_launch_x11.moc"
