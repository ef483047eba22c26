// A score kept and opened again as a user does it: the installed application on
// a private X server, notes placed with the pointer, the score saved through the
// menu and Qt's own file dialog (the path typed into it), the grid cleared, the
// score opened through the menu and the dialog again, and converted: the play
// file has the same bytes as before the clear. And files named on the command line:
// a score file, a document, and files that cannot be opened.

#include <QByteArray>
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

#include "tests/e2e/desktop.h"
#include "tests/e2e/installed_build.h"
#include "tests/e2e/score_window_places.h"
#include "tests/launch/x_server.h"
#include "tests/support/sound_devices.h"
#include "tests/support/test_files.h"

namespace ob::e2e {

using ob::test::ReadBytes;

namespace {

constexpr int kStartTimeoutMs = 60000;  // a sanitizer build starts slowly
constexpr int kStepTimeoutMs = 15000;

// The menu's items from the top, as the Down key reaches them.
constexpr int kOpenItem = 2;
constexpr int kSaveItem = 3;

}  // namespace

class ScoreFileEndToEndTest final : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();
    void scoreSavedClearedAndOpenedPlaysTheSame();
    void filesNamedOnTheCommandLine_data();
    void filesNamedOnTheCommandLine();

  private:
    void InstallAndStart(const QStringList& arguments = {});
    bool Click(QPoint client, int button = 1) const {
        return m_desktop->ClickInClient(m_score, kScoreClientHeight, client, button);
    }
    // メニュー, then the item `item` from the top, and the file dialog it opens
    // answered with `path`.
    bool ChooseMenuItemAndAnswer(int item, const QString& path);
    std::optional<std::uint32_t> WaitForOtherWindow(QSize atLeast);

    std::unique_ptr<test::PrivateXServer> m_server;
    std::unique_ptr<Desktop> m_desktop;
    std::optional<QTemporaryDir> m_work;
    QString m_appFolder;
    QString m_home;
    std::unique_ptr<QProcess> m_app;
    std::uint32_t m_score = 0;
};

void ScoreFileEndToEndTest::initTestCase() {
    const QString missing = MissingTool({"xdotool", "xwininfo", "Xvfb"});
    QVERIFY2(missing.isEmpty(),
             qPrintable(missing + QStringLiteral(" is not installed (scripts/install-deps.sh)")));
    // A server of our own, managed, so that the dialogs take the focus as on a desktop.
    m_server = std::make_unique<test::PrivateXServer>();
    QString error;
    QVERIFY2(m_server->Start(test::PrivateXServer::Kind::WithWindowManager, QString(), &error),
             qPrintable(error));
    m_desktop = std::make_unique<Desktop>(m_server->display(), true);
    m_work.emplace();
    QVERIFY(m_work->isValid());
}

void ScoreFileEndToEndTest::cleanup() {
    EndApplicationAndPlayers(m_app, m_work ? m_work->path() : QString(), m_desktop.get(),
                             m_appFolder);
}

void ScoreFileEndToEndTest::InstallAndStart(const QStringList& arguments) {
    QString error;
    const std::optional<InstalledBuild> installed =
        InstallBuild(m_work->filePath(QStringLiteral("prefix")), &error);
    QVERIFY2(installed, qPrintable(error));
    m_appFolder = installed->appFolder;

    m_home = m_work->filePath(QStringLiteral("home"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QVERIFY2(SetUpFreshUser(&environment, m_work->path(), m_desktop->display(), &error),
             qPrintable(error));
    QVERIFY(ob::test::UseAlsaOnlySound(&environment, m_work->path(), "type null"));
    m_app = StartProgram(installed->program, arguments, environment, m_home,
                         m_work->filePath(QStringLiteral("app.log")), &error);
    QVERIFY2(m_app, qPrintable(error));
    if (arguments.isEmpty()) {
        m_score = WaitForOneWindow(*m_desktop, *m_app, kScoreCaption.toString(), kStartTimeoutMs);
        QVERIFY2(m_score != 0, "the score window did not appear");
    }
}

std::optional<std::uint32_t> ScoreFileEndToEndTest::WaitForOtherWindow(QSize atLeast) {
    std::optional<std::uint32_t> other;
    WaitFor(
        [&] {
            for (const std::uint32_t window :
                 m_desktop->visibleWindowsOfProcess(m_app->processId())) {
                const std::optional<QRect> rect = m_desktop->geometry(window);
                if (window != m_score && rect && rect->width() >= atLeast.width() &&
                    rect->height() >= atLeast.height()) {
                    other = window;
                    return true;
                }
            }
            return false;
        },
        kStepTimeoutMs);
    return other;
}

bool ScoreFileEndToEndTest::ChooseMenuItemAndAnswer(int item, const QString& path) {
    const std::optional<QRect> rect = m_desktop->geometry(m_score);
    if (!rect || !m_desktop->Raise(m_score) ||
        !m_desktop->Click(rect->topLeft() +
                          QPoint(20, (rect->height() - kScoreClientHeight) / 2))) {
        return false;
    }
    // A menu opened by the pointer has no item selected; Down reaches the first.
    const std::optional<std::uint32_t> menu = WaitForOtherWindow(QSize(20, 20));
    if (!menu) {
        qWarning("the menu did not open");
        return false;
    }
    for (int i = 0; i < item; ++i) {
        if (!m_desktop->Key(QStringLiteral("Down"))) {
            return false;
        }
    }
    if (!m_desktop->Key(QStringLiteral("Return"))) {
        return false;
    }
    if (!WaitFor([&] { return !m_desktop->isVisible(*menu); }, kStepTimeoutMs)) {
        qWarning("the menu stayed open");
        return false;
    }
    const std::optional<std::uint32_t> dialog = WaitForOtherWindow(QSize(300, 200));
    if (!dialog) {
        qWarning("no file dialog appeared (application %s)",
                 m_app->state() == QProcess::Running ? "running" : "ended");
        for (const std::uint32_t window : m_desktop->visibleWindowsOfProcess(m_app->processId())) {
            const QRect r = m_desktop->geometry(window).value_or(QRect());
            qWarning("window %u \"%s\" %dx%d+%d+%d", window, qPrintable(m_desktop->name(window)),
                     r.width(), r.height(), r.x(), r.y());
        }
        return false;
    }
    // The dialog opens with the focus in its file name field.
    if (!m_desktop->Focus(*dialog) || !m_desktop->Type(path) ||
        !m_desktop->Key(QStringLiteral("Return"))) {
        qWarning("the path could not be typed into the dialog");
        return false;
    }
    if (!WaitFor([&] { return !m_desktop->isVisible(*dialog); }, kStepTimeoutMs)) {
        qWarning("the dialog \"%s\" stayed open", qPrintable(m_desktop->name(*dialog)));
        return false;
    }
    return true;
}

void ScoreFileEndToEndTest::scoreSavedClearedAndOpenedPlaysTheSame() {
    InstallAndStart();
    if (QTest::currentTestFailed()) {
        return;
    }
    // F sharp by the key; a note on middle C, an F, a rest, a sharp mark and the
    // note it raises, a chord of two eighths and an eighth an octave up.
    QVERIFY(Click(KeySignaturePoint(7)));
    QVERIFY(Click(CellPoint(0, 4)));
    QVERIFY(Click(CellPoint(1, 7)));
    QVERIFY(Click(CellPoint(2, 10), 3));
    QVERIFY(Click(kSharpOption));
    QVERIFY(Click(CellPoint(3, 5)));
    QVERIFY(Click(LengthOptionPoint(6)));
    QVERIFY(Click(CellPoint(4, 5)));
    QVERIFY(Click(CellPoint(5, 4)));
    QVERIFY(Click(CellPoint(5, 8)));
    QVERIFY(Click(CellPoint(6, 11)));
    QVERIFY(Click(PreviousNotePoint(4)));
    QVERIFY(Click(kConvertButton));
    const QString playFile = m_appFolder + QStringLiteral("/tyoi.txt");
    QVERIFY2(WaitFor([&] { return QFileInfo::exists(playFile); }, kStepTimeoutMs),
             "the convert button wrote no play file");
    const QByteArray played = ReadBytes(playFile);
    QVERIFY2(played.startsWith("P120\r\n"), played.constData());
    // The player's window opens over ours and takes the front; the user brings
    // the score window back before using its menu.
    QVERIFY2(WaitFor([&] { return m_desktop->visibleWindowsOfClass(kPlayerClass).size() == 1; },
                     kStartTimeoutMs),
             "no player window appeared");

    // Saved under a name typed without its extension.
    QVERIFY(ChooseMenuItemAndAnswer(kSaveItem, m_home + QStringLiteral("/tune")));
    const QString score = m_home + QStringLiteral("/tune.obscore");
    QVERIFY2(WaitFor([&] { return ReadBytes(score) == kMelodyScoreFile; }, kStepTimeoutMs),
             ReadBytes(score).constData());

    // Cleared: the grid is empty and the previous-note line is gone, so a
    // conversion now writes nothing.
    QVERIFY(Click(kClearButton));
    QVERIFY(WaitFor([&] { return m_desktop->visibleWindowsOfClass(kPlayerClass).isEmpty(); },
                    kStepTimeoutMs));
    QVERIFY(QFile::remove(playFile));

    QVERIFY(ChooseMenuItemAndAnswer(kOpenItem, score));
    QVERIFY(WaitFor(
        [&] {
            Click(kConvertButton);
            return QFileInfo::exists(playFile);
        },
        kStepTimeoutMs));
    QCOMPARE(ReadBytes(playFile), played);

    // The close box ends the run.
    QVERIFY(m_desktop->SendDeleteWindow(m_score));
    QVERIFY2(m_app->waitForFinished(kStepTimeoutMs), "the application did not end");
    QCOMPARE(m_app->exitCode(), 0);
}

void ScoreFileEndToEndTest::filesNamedOnTheCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");  // names in the home folder, and "--"
    QTest::addColumn<QString>("shown");          // the caption of the window that comes up
    QTest::addColumn<bool>("scoreOpened");
    const QString score = kScoreCaption.toString();
    QTest::newRow("a score file") << QStringList{"song.obscore"} << score << true;
    QTest::newRow("a score file after --") << QStringList{"--", "song.obscore"} << score << true;
    QTest::newRow("a document") << QStringList{"song.mus"} << QStringLiteral("曲名　■ song ■")
                                << false;
    QTest::newRow("a file that cannot be opened")
        << QStringList{"song.wav"} << QStringLiteral("Orfaﾋﾞｷﾞﾅｰ") << false;
    QTest::newRow("a missing score file")
        << QStringList{"gone.obscore"} << QStringLiteral("Orfaﾋﾞｷﾞﾅｰ") << false;
}

// `orfa-beginner FILE`: a score file is on the staff, a document in the editor, and
// a file that cannot be opened is said in a box, after which the run goes on.
void ScoreFileEndToEndTest::filesNamedOnTheCommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, shown);
    QFETCH(bool, scoreOpened);
    m_home = m_work->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(m_home));
    QVERIFY(test::WriteBytes(m_home + QStringLiteral("/song.obscore"),
                             "OBSCORE 1.0\nclef treble\nkey 0 sharp\nprevious 4\n"
                             "instrument normal\np \"96\"\ncell 1 4 note 4\nend\n"));
    QVERIFY(test::WriteBytes(m_home + QStringLiteral("/song.mus"), "P120 d4 r4 m4\r\n"));
    QVERIFY(test::WriteBytes(m_home + QStringLiteral("/song.wav"), "RIFF\0\0\0\0WAVE"));
    QStringList paths;
    for (const QString& argument : arguments) {
        paths << (argument == u"--" ? argument : m_home + u'/' + argument);
    }
    InstallAndStart(paths);
    if (QTest::currentTestFailed()) {
        return;
    }
    const std::uint32_t window = WaitForOneWindow(*m_desktop, *m_app, shown, kStartTimeoutMs);
    QVERIFY2(window != 0, qPrintable(QStringLiteral("no window \"%1\" came up").arg(shown)));
    if (shown == u"Orfaﾋﾞｷﾞﾅｰ") {
        QVERIFY(m_desktop->Focus(window));
        QVERIFY(m_desktop->Key(QStringLiteral("Return")));
        QVERIFY(WaitFor([&] { return !m_desktop->isVisible(window); }, kStepTimeoutMs));
    }
    if (shown == u"曲名　■ song ■") {
        // The editor comes up in place of the score window, as 編集 shows it.
        QVERIFY(
            m_desktop->visibleWindowsNamed(m_app->processId(), kScoreCaption.toString()).isEmpty());
    } else {
        m_score = WaitForOneWindow(*m_desktop, *m_app, kScoreCaption.toString(), kStepTimeoutMs);
        QVERIFY2(m_score != 0, "the score window is not there");
    }
    if (scoreOpened) {
        // The file's P and its previous-note line convert as they were saved.
        QVERIFY(Click(kConvertButton));
        const QString playFile = m_appFolder + QStringLiteral("/tyoi.txt");
        QVERIFY2(WaitFor([&] { return ReadBytes(playFile).startsWith("P96\r\n"); }, kStepTimeoutMs),
                 ReadBytes(playFile).constData());
    }
    QVERIFY(m_app->state() == QProcess::Running);
}

}  // namespace ob::e2e

QTEST_GUILESS_MAIN(ob::e2e::ScoreFileEndToEndTest)
#include "tst_score_file_end_to_end.moc"
