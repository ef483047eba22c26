// The application ended from outside, as a logout or a dying display ends it: the
// real program on a private X server, text typed with xdotool, then a signal or
// the server killed. What it leaves is checked from outside: begin.ini and the
// recovery file; the next start offers the kept text back.
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "common/ansi_text_file.h"
#include "tests/e2e/desktop.h"
#include "tests/e2e/score_window_places.h"
#include "tests/launch/x_server.h"
#include "tests/support/test_files.h"
#include "ui/text/recovery_file.h"

namespace ob {

using e2e::Desktop;
using e2e::kEditButton;
using e2e::kScoreCaption;
using e2e::kScoreClientHeight;
using e2e::SetUpFreshUser;
using e2e::StartInHome;
using e2e::WaitFor;
using test::ReadBytes;

namespace {

constexpr int kStartTimeoutMs = 60000;  // a sanitizer build starts slowly
constexpr QStringView kEditorCaption = u"新規作成";
constexpr QStringView kMessageTitle = u"Orfaﾋﾞｷﾞﾅｰ";
// The editor's client area, at the bottom of its window, and places in it, in pixels.
constexpr int kEditorClientHeight = 486;
const QPoint kPhraseBox0{182 + 21, 2 + 9};
const QPoint kEditorText{370, 250};

constexpr int kDisplayGone = 0;

}  // namespace

class TestSessionEndX11 : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void endFromOutsideSavesAndKeepsText_data();
    void endFromOutsideSavesAndKeepsText();
    void twoRunsEndedTogetherKeepBoth();
    void nextStartOffersTheKeptText_data();
    void nextStartOffersTheKeptText();
    void secondRunLeavesTheFirstsRestoredText();

  private:
    void StartApp() { StartAppAs(m_app); }
    void StartAppAs(std::unique_ptr<QProcess>& app);
    std::uint32_t WaitForWindow(QStringView name) { return WaitForWindowOf(*m_app, name); }
    std::uint32_t WaitForWindowOf(const QProcess& app, QStringView name);
    // Opens the editor from the score window of `app`, types `phrase` into its
    // first phrase box when given and `text` into the editor text.
    void TypeInEditor(const QProcess& app, const QString& phrase, const QString& text);
    bool ClickIn(std::uint32_t window, int clientHeight, QPoint client) const {
        return m_desktop->ClickInClient(window, clientHeight, client);
    }
    RecoveryFolders folders() const {
        return {m_work->filePath(QStringLiteral("data/orfa-beginner")),
                m_work->filePath(QStringLiteral("runtime/orfa-beginner/unsaved"))};
    }
    // The one kept run's text file; empty when there is not exactly one.
    QString keptTextPath() const {
        const QList<KeptRun> runs = FindKeptRuns(folders());
        return runs.size() == 1 ? runs[0].textPath : QString();
    }
    // The kept texts under run names of `app`'s process.
    QStringList keptTextsOf(const QProcess& app) const {
        return QDir(folders().data)
            .entryList({KeptTextName(QStringLiteral("-%1-*").arg(app.processId()))}, QDir::Files);
    }
    QString settingsPath() const { return m_work->filePath(QStringLiteral("app/begin.ini")); }

    std::unique_ptr<test::PrivateXServer> m_server;
    std::unique_ptr<Desktop> m_desktop;
    std::optional<QTemporaryDir> m_work;
    std::unique_ptr<QProcess> m_app;
    std::unique_ptr<QProcess> m_second;
};

void TestSessionEndX11::initTestCase() {
    const QString missing = e2e::MissingTool({"xdotool", "xwininfo", "Xvfb"});
    QVERIFY2(missing.isEmpty(),
             qPrintable(missing + QStringLiteral(" is not installed (scripts/install-deps.sh)")));
}

void TestSessionEndX11::init() {
    m_work.emplace();
    QVERIFY(m_work->isValid());
    m_server = std::make_unique<test::PrivateXServer>();
    QString error;
    QVERIFY2(m_server->Start(test::PrivateXServer::Kind::Bare, QString(), &error),
             qPrintable(error));
    m_desktop = std::make_unique<Desktop>(m_server->display(), false);
    // An application folder of its own: the stop writes begin.ini beside the program.
    const QString app = m_work->filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkpath(app));
    QVERIFY(QFile::copy(qEnvironmentVariable("OB_APP_DIR") + QStringLiteral("/orfa-beginner"),
                        app + QStringLiteral("/orfa-beginner")));
}

void TestSessionEndX11::cleanup() {
    e2e::EndStartedProgram(m_app, m_work ? m_work->path() : QString());
    e2e::EndStartedProgram(m_second, m_work ? m_work->path() : QString());
    m_desktop.reset();
    m_server.reset();
    m_work.reset();
}

void TestSessionEndX11::StartAppAs(std::unique_ptr<QProcess>& app) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString error;
    QVERIFY2(SetUpFreshUser(&environment, m_work->path(), m_server->display(), &error),
             qPrintable(error));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_work->filePath(QStringLiteral("data")));
    app = StartInHome(m_work->filePath(QStringLiteral("app/orfa-beginner")), environment,
                      m_work->path(), &error);
    QVERIFY2(app, qPrintable(error));
}

std::uint32_t TestSessionEndX11::WaitForWindowOf(const QProcess& app, QStringView name) {
    return e2e::WaitForOneWindow(*m_desktop, app, name.toString(), kStartTimeoutMs);
}

void TestSessionEndX11::TypeInEditor(const QProcess& app, const QString& phrase,
                                     const QString& text) {
    const std::uint32_t score = WaitForWindowOf(app, kScoreCaption);
    QVERIFY2(score != 0, "the score window did not appear");
    QVERIFY(ClickIn(score, kScoreClientHeight, kEditButton));
    const std::uint32_t editor = WaitForWindowOf(app, kEditorCaption);
    QVERIFY2(editor != 0, "the editor did not appear");
    if (!phrase.isEmpty()) {
        QVERIFY(ClickIn(editor, kEditorClientHeight, kPhraseBox0));
        QVERIFY(m_desktop->Type(phrase));
    }
    QVERIFY(ClickIn(editor, kEditorClientHeight, kEditorText));
    QVERIFY(m_desktop->Type(text));
    // The text is the editor's once the application has read the typed keys: the
    // editor's copy of all it holds shows it on the clipboard. Keys are read in
    // order, so the phrase typed before has arrived as well.
    QVERIFY(m_desktop->Key(QStringLiteral("ctrl+a")));
    QVERIFY(m_desktop->Key(QStringLiteral("ctrl+c")));
    QVERIFY2(e2e::WaitFor([&] { return m_desktop->clipboardText() == text; }, kStartTimeoutMs),
             qPrintable(m_desktop->clipboardText().value_or(QStringLiteral("<no clipboard>"))));
}

void TestSessionEndX11::endFromOutsideSavesAndKeepsText_data() {
    QTest::addColumn<int>("signalNumber");  // kDisplayGone: the X server is killed
    QTest::addColumn<bool>("dataFolderAFile");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("SIGTERM") << SIGTERM << false << 0;
    QTest::newRow("SIGHUP") << SIGHUP << false << 0;
    QTest::newRow("SIGINT") << SIGINT << false << 0;
    // Qt's X11 platform ends the process with exit(1) when its connection breaks.
    QTest::newRow("display gone") << kDisplayGone << false << 1;
    // Kept in the private fallback, and the run's status says that something was amiss.
    QTest::newRow("SIGTERM, data folder a file") << SIGTERM << true << 1;
}

void TestSessionEndX11::endFromOutsideSavesAndKeepsText() {
    QFETCH(int, signalNumber);
    QFETCH(bool, dataFolderAFile);
    QFETCH(int, exitCode);
    if (dataFolderAFile) {
        QVERIFY(QDir().mkpath(m_work->filePath(QStringLiteral("data"))));
        QVERIFY(test::WriteBytes(folders().data, "x"));
    }
    StartApp();
    TypeInEditor(*m_app, QStringLiteral("cde"), QStringLiteral("abc"));
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(!QFile::exists(settingsPath()));

    if (signalNumber == kDisplayGone) {
        m_desktop.reset();
        m_server.reset();
    } else {
        QCOMPARE(::kill(static_cast<pid_t>(m_app->processId()), signalNumber), 0);
    }
    QVERIFY2(m_app->waitForFinished(30000), "the application did not end");
    QCOMPARE(m_app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app->exitCode(), exitCode);

    const QList<QByteArray> lines = SplitAnsiLines(ReadBytes(settingsPath()));
    QCOMPARE(lines.size(), 13);
    QCOMPARE(lines[3], QByteArray("cde"));
    const QString keptPath = keptTextPath();
    QCOMPARE(keptPath.startsWith(folders().fallback), dataFolderAFile);
    const RecoveryReadResult kept = ReadRecoveryFile(keptPath);
    QCOMPARE(kept.status, RecoveryReadStatus::Read);
    QCOMPARE(kept.unsaved.text, QStringLiteral("abc"));
    QCOMPARE(kept.unsaved.documentPath, QString());
    QCOMPARE(kept.unsaved.caption, kEditorCaption.toString());
    if (dataFolderAFile) {
        QCOMPARE(QFileInfo(folders().fallback).permissions() & ~QFile::Permissions(0x7700),
                 QFile::Permissions());
    }
}

// Two runs of one user, each with its own changed text, ended by one SIGTERM each
// at the same moment: both texts are kept.
void TestSessionEndX11::twoRunsEndedTogetherKeepBoth() {
    StartAppAs(m_app);
    TypeInEditor(*m_app, QString(), QStringLiteral("first"));
    StartAppAs(m_second);
    TypeInEditor(*m_second, QString(), QStringLiteral("second"));
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(::kill(static_cast<pid_t>(m_app->processId()), SIGTERM), 0);
    QCOMPARE(::kill(static_cast<pid_t>(m_second->processId()), SIGTERM), 0);
    QVERIFY(m_app->waitForFinished(30000));
    QVERIFY(m_second->waitForFinished(30000));
    QStringList texts;
    for (const KeptRun& run : FindKeptRuns(folders())) {
        texts << ReadRecoveryFile(run.textPath).unsaved.text;
    }
    texts.sort();
    QCOMPARE(texts, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

void TestSessionEndX11::nextStartOffersTheKeptText_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<bool>("fileStays");
    QTest::newRow("Yes, then SIGTERM") << "Return" << true << true;
    // A restored text stays kept: a run killed outright still has it offered.
    QTest::newRow("Yes, then SIGKILL") << "Return" << true << true;
    QTest::newRow("No") << "alt+n" << false << false;
    QTest::newRow("closed with its close button") << "close" << false << true;
    QTest::newRow("SIGTERM while asked") << "SIGTERM" << false << true;
    QTest::newRow("SIGHUP while asked") << "SIGHUP" << false << true;
}

void TestSessionEndX11::nextStartOffersTheKeptText() {
    QFETCH(QString, action);
    QFETCH(bool, restored);
    QFETCH(bool, fileStays);
    const UnsavedText unsaved{QStringLiteral("t120\ncdefg\n"),
                              m_work->filePath(QStringLiteral("kaeru.mus")),
                              QStringLiteral("曲名　■ kaeru ■")};
    const QString path = folders().data + u'/' + KeptTextName(QStringLiteral("-1-1"));
    const FileResult written = WriteRecoveryFile(path, unsaved);
    QVERIFY2(written.ok(), qPrintable(written.error));
    StartApp();
    QVERIFY2(WaitForWindow(kScoreCaption) != 0, "the score window did not appear");
    const std::uint32_t question = WaitForWindow(kMessageTitle);
    QVERIFY2(question != 0, "no question");
    const auto pid = static_cast<pid_t>(m_app->processId());
    if (action == QStringLiteral("close")) {
        QVERIFY(m_desktop->SendDeleteWindow(question));
    } else if (action.startsWith(QStringLiteral("SIG"))) {
        QCOMPARE(::kill(pid, action == QStringLiteral("SIGTERM") ? SIGTERM : SIGHUP), 0);
        QVERIFY2(m_app->waitForFinished(30000), "the application did not end");
    } else {
        QVERIFY(m_desktop->Focus(question));
        QVERIFY(m_desktop->Key(action));
    }
    if (!restored) {
        if (m_app->state() != QProcess::NotRunning) {
            QVERIFY(WaitFor(
                [&] {
                    return m_desktop
                        ->visibleWindowsNamed(m_app->processId(), kMessageTitle.toString())
                        .isEmpty();
                },
                15000));
            QCOMPARE(m_desktop->visibleWindowsNamed(m_app->processId(), unsaved.caption).size(), 0);
        }
        QVERIFY(WaitFor([&] { return QFile::exists(path) == fileStays; }, 15000));
        if (fileStays) {
            QVERIFY(ReadRecoveryFile(path).unsaved == unsaved);
        }
        return;
    }
    // The editor shows the text under its old name ...
    QVERIFY2(WaitForWindow(unsaved.caption) != 0, "the editor did not show the kept text");
    // ... and the file is the run's own now: not offered to another process while it lives.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(keptTextsOf(*m_app).size(), 1);
    QVERIFY(FindKeptRuns(folders()).isEmpty());
    if (QTest::currentDataTag() == QByteArrayLiteral("Yes, then SIGKILL")) {
        m_app->kill();
        QVERIFY(m_app->waitForFinished(30000));
        QVERIFY(ReadRecoveryFile(keptTextPath()).unsaved == unsaved);
        return;
    }
    // ... as a changed text: the next end keeps it again, in this run's own file.
    QCOMPARE(::kill(pid, SIGTERM), 0);
    QVERIFY(m_app->waitForFinished(30000));
    QVERIFY(!QFile::exists(path));
    const RecoveryReadResult kept = ReadRecoveryFile(keptTextPath());
    QCOMPARE(kept.status, RecoveryReadStatus::Read);
    QVERIFY(kept.unsaved == unsaved);
}

// A second run started while the first one holds a restored text is not asked
// about it; once the first is killed outright, the next run is, and takes it over.
void TestSessionEndX11::secondRunLeavesTheFirstsRestoredText() {
    const UnsavedText unsaved{QStringLiteral("t120 cde"), QString(), QStringLiteral("新規作成")};
    const FileResult written =
        WriteRecoveryFile(folders().data + u'/' + KeptTextName(QStringLiteral("-1-1")), unsaved);
    QVERIFY2(written.ok(), qPrintable(written.error));
    StartAppAs(m_app);
    const std::uint32_t question = WaitForWindow(kMessageTitle);
    QVERIFY2(question != 0, "no question");
    QVERIFY(m_desktop->Focus(question));
    QVERIFY(m_desktop->Key(QStringLiteral("Return")));
    QVERIFY2(WaitForWindow(kEditorCaption) != 0, "the editor did not show the kept text");
    QCOMPARE(keptTextsOf(*m_app).size(), 1);
    const QString taken = folders().data + u'/' + keptTextsOf(*m_app).constFirst();
    const QByteArray bytes = ReadBytes(taken);

    // The second run's score window takes a click: no question holds it.
    StartAppAs(m_second);
    const std::uint32_t score = WaitForWindowOf(*m_second, kScoreCaption);
    QVERIFY2(score != 0, "the second score window did not appear");
    QVERIFY(ClickIn(score, kScoreClientHeight, kEditButton));
    QVERIFY2(WaitForWindowOf(*m_second, kEditorCaption) != 0, "the second editor did not appear");
    QVERIFY(
        m_desktop->visibleWindowsNamed(m_second->processId(), kMessageTitle.toString()).isEmpty());
    QCOMPARE(ReadBytes(taken), bytes);

    m_app->kill();
    QVERIFY(m_app->waitForFinished(30000));
    m_second->kill();
    QVERIFY(m_second->waitForFinished(30000));
    QCOMPARE(ReadBytes(taken), bytes);
    StartAppAs(m_second);
    const std::uint32_t offered = WaitForWindowOf(*m_second, kMessageTitle);
    QVERIFY2(offered != 0, "the text of the killed run was not offered");
    QVERIFY(m_desktop->Focus(offered));
    QVERIFY(m_desktop->Key(QStringLiteral("Return")));
    QVERIFY2(WaitForWindowOf(*m_second, kEditorCaption) != 0, "the editor did not show it");
    QVERIFY(!QFile::exists(taken));
    const QStringList own = keptTextsOf(*m_second);
    QCOMPARE(own.size(), 1);
    QVERIFY(ReadRecoveryFile(folders().data + u'/' + own.constFirst()).unsaved == unsaved);
}

}  // namespace ob

QTEST_MAIN(ob::TestSessionEndX11)
#include "tst_session_end_x11.moc"
