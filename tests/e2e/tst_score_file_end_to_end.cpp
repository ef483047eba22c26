// A score kept and opened again as a user does it: the installed application on
// a private X server, notes placed with the pointer, the score saved through the
// menu and Qt's own file dialog (the path typed into it), the grid cleared, the
// score opened through the menu and the dialog again, and converted: the play
// file has the same bytes as before the clear.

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
#include "tests/launch/x_server.h"
#include "tests/support/sound_devices.h"
#include "tests/support/test_files.h"

namespace ob::e2e {

using ob::test::ReadBytes;

namespace {

constexpr int kStartTimeoutMs = 60000;  // a sanitizer build starts slowly
constexpr int kStepTimeoutMs = 15000;

constexpr QStringView kScoreCaption = u"Orfaビギナー Ver.2.0";
const QString kPlayerClass = QStringLiteral("CN_ORFA");
constexpr int kScoreClientHeight = 297;  // pixels, under the menu bar

// Places in the score window's client area (designed in twips, 15 to a pixel).
QPoint CellPoint(int index) {
    return {47 + 10 * (index / 21) + 5, 59 + 6 * (20 - index % 21) + 3};
}
QPoint KeySignaturePoint(int line) {
    return {27 + 5, 59 + 6 * (20 - line) + 3};
}
QPoint PreviousNotePoint(int line) {
    return {37 + 5, 59 + 6 * (20 - line) + 3};
}
QPoint LengthOptionPoint(int k) {
    return {123 + 40 * (k / 2) + 6, (k % 2 == 0 ? 14 : 29) + 6};
}
const QPoint kSharpOption{404 + 6, 28 + 7};
const QPoint kConvertButton{616 + 30, 23};
const QPoint kClearButton{483 + 20, 23};

// The menu's items from the top, as the Down key reaches them.
constexpr int kOpenItem = 2;
constexpr int kSaveItem = 3;

const QByteArray kSavedScore =
    "OBSCORE 1.0\n"
    "clef treble\n"
    "key 7 sharp\n"
    "previous 4\n"
    "instrument normal\n"
    "p \"120\"\n"
    "cell 1 4 note 4\n"
    "cell 2 7 note 4\n"
    "cell 3 10 rest 4\n"
    "cell 4 5 sharp\n"
    "cell 5 5 note 8\n"
    "cell 6 4 note 8\n"
    "cell 6 8 note 8\n"
    "cell 7 11 note 8\n"
    "end\n";

}  // namespace

class ScoreFileEndToEndTest final : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();
    void scoreSavedClearedAndOpenedPlaysTheSame();

  private:
    void InstallAndStart();
    bool Click(QPoint client, int button = 1);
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
    for (const char* tool : {"xdotool", "xwininfo", "Xvfb"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/install-deps.sh)")
                                 .arg(QString::fromLatin1(tool))));
        }
    }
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
    if (m_app && m_app->state() != QProcess::NotRunning) {
        m_app->kill();
        m_app->waitForFinished(5000);
    }
    if (QTest::currentTestFailed()) {
        qWarning("application output:\n%s",
                 ReadBytes(m_work->filePath(QStringLiteral("app.log"))).constData());
    }
    // Players the application started outlive it by design; these are ours to end.
    const QString player = QFileInfo(m_appFolder + QStringLiteral("/ORFA.EXE")).canonicalFilePath();
    for (const std::uint32_t window : m_desktop->VisibleWindowsOfClass(kPlayerClass)) {
        const qint64 pid = m_desktop->Pid(window);
        if (ProcessRunsProgram(pid, player)) {
            QProcess::execute(QStringLiteral("kill"), {QString::number(pid)});
        }
    }
}

void ScoreFileEndToEndTest::InstallAndStart() {
    const QString prefix = m_work->filePath(QStringLiteral("prefix"));
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(OB_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(OB_BUILD_DIR),
                   QStringLiteral("--prefix"), prefix});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAll().constData());
    const QFileInfo program(prefix + QStringLiteral("/bin/orfa-beginner"));
    QVERIFY(program.isExecutable());
    m_appFolder = QFileInfo(program.canonicalFilePath()).path();

    m_home = m_work->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(m_home));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("DISPLAY"), m_desktop->display());
    if (!environment.contains(QStringLiteral("ASAN_OPTIONS"))) {
        // Qt's D-Bus library leaks at exit; that is not this test's business.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    }
    environment.insert(QStringLiteral("HOME"), m_home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
    const QString runtime = m_work->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QVERIFY(ob::test::UseAlsaOnlySound(&environment, m_work->path(), "type null"));
    m_app = std::make_unique<QProcess>();
    m_app->setProcessEnvironment(environment);
    m_app->setWorkingDirectory(m_home);
    m_app->setProcessChannelMode(QProcess::MergedChannels);
    m_app->setStandardOutputFile(m_work->filePath(QStringLiteral("app.log")));
    m_app->start(program.canonicalFilePath(), {});
    QVERIFY(m_app->waitForStarted(10000));
    m_score = WaitForOneWindow(*m_desktop, *m_app, kScoreCaption.toString(), kStartTimeoutMs);
    QVERIFY2(m_score != 0, "the score window did not appear");
}

bool ScoreFileEndToEndTest::Click(QPoint client, int button) {
    const std::optional<QRect> rect = m_desktop->Geometry(m_score);
    return rect &&
           m_desktop->Click(
               QPoint(rect->x(), rect->y() + rect->height() - kScoreClientHeight) + client, button);
}

std::optional<std::uint32_t> ScoreFileEndToEndTest::WaitForOtherWindow(QSize atLeast) {
    std::optional<std::uint32_t> other;
    WaitFor(
        [&] {
            for (const std::uint32_t window :
                 m_desktop->VisibleWindowsOfProcess(m_app->processId())) {
                const std::optional<QRect> rect = m_desktop->Geometry(window);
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
    const std::optional<QRect> rect = m_desktop->Geometry(m_score);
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
    if (!WaitFor([&] { return !m_desktop->IsVisible(*menu); }, kStepTimeoutMs)) {
        qWarning("the menu stayed open");
        return false;
    }
    const std::optional<std::uint32_t> dialog = WaitForOtherWindow(QSize(300, 200));
    if (!dialog) {
        qWarning("no file dialog appeared (application %s)",
                 m_app->state() == QProcess::Running ? "running" : "ended");
        for (const std::uint32_t window : m_desktop->VisibleWindowsOfProcess(m_app->processId())) {
            const QRect r = m_desktop->Geometry(window).value_or(QRect());
            qWarning("window %u \"%s\" %dx%d+%d+%d", window, qPrintable(m_desktop->Name(window)),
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
    if (!WaitFor([&] { return !m_desktop->IsVisible(*dialog); }, kStepTimeoutMs)) {
        qWarning("the dialog \"%s\" stayed open", qPrintable(m_desktop->Name(*dialog)));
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
    QVERIFY(Click(CellPoint(0 * 21 + 4)));
    QVERIFY(Click(CellPoint(1 * 21 + 7)));
    QVERIFY(Click(CellPoint(2 * 21 + 10), 3));
    QVERIFY(Click(kSharpOption));
    QVERIFY(Click(CellPoint(3 * 21 + 5)));
    QVERIFY(Click(LengthOptionPoint(6)));
    QVERIFY(Click(CellPoint(4 * 21 + 5)));
    QVERIFY(Click(CellPoint(5 * 21 + 4)));
    QVERIFY(Click(CellPoint(5 * 21 + 8)));
    QVERIFY(Click(CellPoint(6 * 21 + 11)));
    QVERIFY(Click(PreviousNotePoint(4)));
    QVERIFY(Click(kConvertButton));
    const QString playFile = m_appFolder + QStringLiteral("/tyoi.txt");
    QVERIFY2(WaitFor([&] { return QFileInfo::exists(playFile); }, kStepTimeoutMs),
             "the convert button wrote no play file");
    const QByteArray played = ReadBytes(playFile);
    QVERIFY2(played.startsWith("P120\r\n"), played.constData());
    // The player's window opens over ours and takes the front; the user brings
    // the score window back before using its menu.
    QVERIFY2(WaitFor([&] { return m_desktop->VisibleWindowsOfClass(kPlayerClass).size() == 1; },
                     kStartTimeoutMs),
             "no player window appeared");

    // Saved under a name typed without its extension.
    QVERIFY(ChooseMenuItemAndAnswer(kSaveItem, m_home + QStringLiteral("/tune")));
    const QString score = m_home + QStringLiteral("/tune.obscore");
    QVERIFY2(WaitFor([&] { return ReadBytes(score) == kSavedScore; }, kStepTimeoutMs),
             ReadBytes(score).constData());

    // Cleared: the grid is empty and the previous-note line is gone, so a
    // conversion now writes nothing.
    QVERIFY(Click(kClearButton));
    QVERIFY(WaitFor([&] { return m_desktop->VisibleWindowsOfClass(kPlayerClass).isEmpty(); },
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

}  // namespace ob::e2e

QTEST_GUILESS_MAIN(ob::e2e::ScoreFileEndToEndTest)
#include "tst_score_file_end_to_end.moc"
