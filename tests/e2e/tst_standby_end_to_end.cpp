// The installed application and its standby player, driven by a user on a private X
// server: a convert is played by the standby the application had ready, the next
// one is ready for the next convert, each application keeps one of its own, and
// the standby ends with its application however that ends.

#include <signal.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>
#include <vector>

#include "platform/standby_link.h"
#include "tests/e2e/desktop.h"
#include "tests/e2e/installed_build.h"
#include "tests/e2e/score_window_places.h"
#include "tests/launch/x_server.h"
#include "tests/support/child_processes.h"
#include "tests/support/test_files.h"

namespace ob::e2e {

namespace {

constexpr int kStartTimeoutMs = 60000;  // a sanitizer build starts slowly
constexpr int kStepTimeoutMs = 15000;

// One application as a fresh user started it, with its own folders.
struct RunningApp {
    std::optional<QTemporaryDir> work;
    StartedApplication started;

    QString player() const {
        return QFileInfo(started.installed.appFolder + QStringLiteral("/ORFA.EXE"))
            .canonicalFilePath();
    }
    qint64 pid() const { return started.process ? started.process->processId() : 0; }
};

// The application's standbys: its children running its ORFA.EXE under the
// standby's name, ready and waiting.
std::vector<qint64> ReadyStandbys(const RunningApp& app) {
    std::vector<qint64> standbys;
    for (const test::ProcessFacts& child : test::ChildProcesses(app.pid())) {
        if (child.name == QLatin1String(kStandbyProcessName) &&
            ProcessRunsProgram(child.pid, app.player())) {
            standbys.push_back(child.pid);
        }
    }
    return standbys;
}

}  // namespace

class StandbyEndToEndTest final : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void convertsArePlayedByAStandbyEachTime_data();
    void convertsArePlayedByAStandbyEachTime();
    void twoApplicationsKeepOneStandbyEach();
    void standbyEndsWithTheApplication_data();
    void standbyEndsWithTheApplication();

  private:
    // Installs and starts one more application on the test's display.
    RunningApp* Start();
    // The application's one ready standby, once it is there; 0 when none came.
    qint64 WaitForReadyStandby(const RunningApp& app);
    // Places a note, presses 変換/モニタ and returns the process whose player window
    // shows, once it is another than `replaced`.
    qint64 ConvertAndWaitForPlayer(const RunningApp& app, qint64 replaced);
    // Presses the editor's モニタ, likewise.
    qint64 MonitorAndWaitForPlayer(std::uint32_t editor, qint64 replaced);
    qint64 WaitForPlayerOtherThan(qint64 replaced);

    // A server of each test's own: one of them loses it.
    std::optional<test::PrivateXServer> m_x;
    std::unique_ptr<Desktop> m_desktop;
    std::vector<std::unique_ptr<RunningApp>> m_apps;
    QList<qint64> m_players;
};

void StandbyEndToEndTest::init() {
    const QString missing = MissingTool({"xdotool", "xwininfo", "Xvfb"});
    QVERIFY2(missing.isEmpty(),
             qPrintable(missing + QStringLiteral(" is not installed (scripts/install-deps.sh)")));
    QString error;
    m_x.emplace();
    QVERIFY2(m_x->Start(test::PrivateXServer::Kind::Bare, QString(), &error), qPrintable(error));
    m_desktop = std::make_unique<Desktop>(m_x->display(), false);
}

void StandbyEndToEndTest::cleanup() {
    for (const std::unique_ptr<RunningApp>& app : m_apps) {
        if (app->work) {
            EndApplicationAndPlayers(app->started.process, app->work->path(), m_desktop.get(),
                                     app->started.installed.appFolder, m_players);
        }
    }
    m_apps.clear();
    m_players.clear();
    m_x.reset();
}

RunningApp* StandbyEndToEndTest::Start() {
    auto app = std::make_unique<RunningApp>();
    app->work.emplace();
    if (!app->work->isValid()) {
        return nullptr;
    }
    QString error;
    app->started =
        InstallAndStartApplication(*m_desktop, app->work->path(), kStartTimeoutMs, &error);
    m_apps.push_back(std::move(app));
    if (m_apps.back()->started.scoreWindow == 0) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    return m_apps.back().get();
}

qint64 StandbyEndToEndTest::WaitForReadyStandby(const RunningApp& app) {
    std::vector<qint64> standbys;
    WaitFor(
        [&] {
            standbys = ReadyStandbys(app);
            return standbys.size() == 1;
        },
        kStartTimeoutMs);
    return standbys.size() == 1 ? standbys.front() : 0;
}

qint64 StandbyEndToEndTest::ConvertAndWaitForPlayer(const RunningApp& app, qint64 replaced) {
    const std::uint32_t score = app.started.scoreWindow;
    if (!m_desktop->Raise(score) ||
        !m_desktop->ClickInClient(score, kScoreClientHeight, CellPoint(0, 4)) ||
        !m_desktop->ClickInClient(score, kScoreClientHeight, PreviousNotePoint(4)) ||
        !m_desktop->ClickInClient(score, kScoreClientHeight, kConvertButton)) {
        return 0;
    }
    return WaitForPlayerOtherThan(replaced);
}

qint64 StandbyEndToEndTest::MonitorAndWaitForPlayer(std::uint32_t editor, qint64 replaced) {
    if (!m_desktop->Raise(editor) ||
        !m_desktop->ClickInClient(editor, kEditorClientHeight, kMonitorButton)) {
        return 0;
    }
    return WaitForPlayerOtherThan(replaced);
}

qint64 StandbyEndToEndTest::WaitForPlayerOtherThan(qint64 replaced) {
    qint64 pid = 0;
    WaitFor(
        [&] {
            const QList<std::uint32_t> players = m_desktop->visibleWindowsOfClass(kPlayerClass);
            pid = players.size() == 1 ? m_desktop->pid(players.first()) : 0;
            return pid != 0 && pid != replaced;
        },
        kStartTimeoutMs);
    if (pid != 0) {
        m_players.append(pid);
    }
    return pid != replaced ? pid : 0;
}

void StandbyEndToEndTest::convertsArePlayedByAStandbyEachTime_data() {
    QTest::addColumn<bool>("editor");
    QTest::newRow("変換/モニタ of the score window") << false;
    QTest::newRow("モニタ of the editor") << true;
}

// Each convert finds a standby ready, a second after the last one too: the player
// whose window shows is the standby that was waiting, and it plays the play file.
// The editor's モニタ takes the same way.
void StandbyEndToEndTest::convertsArePlayedByAStandbyEachTime() {
    QFETCH(bool, editor);
    RunningApp* app = Start();
    QVERIFY(app);
    std::uint32_t editorWindow = 0;
    if (editor) {
        const std::uint32_t score = app->started.scoreWindow;
        QVERIFY(m_desktop->ClickInClient(score, kScoreClientHeight, kEditButton));
        editorWindow = WaitForOneWindow(*m_desktop, *app->started.process,
                                        kEditorCaption.toString(), kStartTimeoutMs);
        QVERIFY2(editorWindow != 0, "the editor did not appear");
        QVERIFY(m_desktop->Focus(editorWindow));
        QVERIFY(m_desktop->ClickInClient(editorWindow, kEditorClientHeight, kEditorText));
        QVERIFY(m_desktop->Type(QStringLiteral("P150 d4 r4 m4")));
    }
    qint64 played = 0;
    for (int convert = 1; convert <= 2; ++convert) {
        const qint64 standby = WaitForReadyStandby(*app);
        QVERIFY2(standby != 0,
                 qPrintable(QStringLiteral("no standby before convert %1").arg(convert)));
        const qint64 player = editor ? MonitorAndWaitForPlayer(editorWindow, played)
                                     : ConvertAndWaitForPlayer(*app, played);
        QCOMPARE(player, standby);
        QVERIFY(PlayerPlaysFile(*m_desktop, player,
                                app->started.installed.appFolder + QStringLiteral("/tyoi.txt")));
        QVERIFY(
            !ProcessRunsProgram(played, app->player()) ||
            WaitFor([&] { return !ProcessRunsProgram(played, app->player()); }, kStepTimeoutMs));
        played = player;
    }
}

// Two applications of one user on one display: one standby each, and a convert in
// the one leaves the other's as it was.
void StandbyEndToEndTest::twoApplicationsKeepOneStandbyEach() {
    RunningApp* first = Start();
    QVERIFY(first);
    RunningApp* second = Start();
    QVERIFY(second);
    const qint64 firstStandby = WaitForReadyStandby(*first);
    const qint64 secondStandby = WaitForReadyStandby(*second);
    QVERIFY(firstStandby != 0 && secondStandby != 0);

    QCOMPARE(ConvertAndWaitForPlayer(*first, 0), firstStandby);
    const qint64 next = WaitForReadyStandby(*first);
    QVERIFY(next != 0 && next != firstStandby);
    QCOMPARE(ReadyStandbys(*second), std::vector<qint64>{secondStandby});
}

void StandbyEndToEndTest::standbyEndsWithTheApplication_data() {
    QTest::addColumn<QString>("end");
    QTest::newRow("the close box") << QStringLiteral("close");
    QTest::newRow("SIGTERM") << QStringLiteral("term");
    QTest::newRow("SIGKILL of the application") << QStringLiteral("kill");
    QTest::newRow("a lost X server") << QStringLiteral("display");
}

void StandbyEndToEndTest::standbyEndsWithTheApplication() {
    QFETCH(QString, end);
    RunningApp* app = Start();
    QVERIFY(app);
    const qint64 standby = WaitForReadyStandby(*app);
    QVERIFY(standby != 0);
    const QString player = app->player();

    if (end == u"close") {
        QVERIFY(m_desktop->SendDeleteWindow(app->started.scoreWindow));
    } else if (end == u"term") {
        ::kill(static_cast<pid_t>(app->pid()), SIGTERM);
    } else if (end == u"kill") {
        ::kill(static_cast<pid_t>(app->pid()), SIGKILL);
    } else {
        m_x->Kill();
    }
    QVERIFY2(app->started.process->waitForFinished(kStepTimeoutMs), "the application did not end");
    QVERIFY2(WaitFor([&] { return !ProcessRunsProgram(standby, player); }, kStepTimeoutMs),
             "the standby outlived its application");
}

}  // namespace ob::e2e

QTEST_GUILESS_MAIN(ob::e2e::StandbyEndToEndTest)
#include "tst_standby_end_to_end.moc"
