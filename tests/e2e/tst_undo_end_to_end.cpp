// Undo on the installed application, with the pointer and the keyboard of a
// private X server: notes clicked onto the grid, Ctrl+Z pressed through
// xdotool, and the play file the conversion writes afterwards.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "tests/e2e/desktop.h"
#include "tests/launch/x_server.h"
#include "tests/support/sound_devices.h"
#include "tests/support/test_files.h"

namespace ob::e2e {

using ob::test::CrLfLines;
using ob::test::ReadBytes;

namespace {

constexpr int kStartTimeoutMs = 60000;  // a sanitizer build starts slowly
constexpr int kStepTimeoutMs = 15000;
constexpr int kScoreClientHeight = 297;
const QString kScoreCaption = QStringLiteral("Orfaビギナー Ver.2.0");
const QString kPlayerClass = QStringLiteral("CN_ORFA");

// Places in the score window's client area, in pixels.
QPoint CellPoint(int index) {
    return {47 + 10 * (index / 21) + 5, 59 + 6 * (20 - index % 21) + 3};
}
QPoint PreviousNotePoint(int line) {
    return {37 + 5, 59 + 6 * (20 - line) + 3};
}
const QPoint kConvertButton{616 + 30, 23};

}  // namespace

class UndoEndToEndTest final : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();
    void ctrlZTakesBackTheLastNote_data();
    void ctrlZTakesBackTheLastNote();

  private:
    // Installs the build into a fresh prefix and starts the installed program.
    void InstallAndStart();
    bool Click(QPoint client);

    std::unique_ptr<test::PrivateXServer> m_bare;
    std::unique_ptr<test::PrivateXServer> m_managed;
    std::unique_ptr<Desktop> m_desktop;
    std::optional<QTemporaryDir> m_work;
    QString m_appFolder;
    std::unique_ptr<QProcess> m_app;
    std::uint32_t m_score = 0;
};

void UndoEndToEndTest::initTestCase() {
    for (const char* tool : {"xdotool", "xwininfo", "Xvfb"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/install-deps.sh)")
                                 .arg(QString::fromLatin1(tool))));
        }
    }
    m_bare = std::make_unique<test::PrivateXServer>();
    m_managed = std::make_unique<test::PrivateXServer>();
    QString error;
    QVERIFY2(m_bare->Start(test::PrivateXServer::Kind::Bare, QString(), &error), qPrintable(error));
    QVERIFY2(m_managed->Start(test::PrivateXServer::Kind::WithWindowManager, QString(), &error),
             qPrintable(error));
}

void UndoEndToEndTest::cleanup() {
    if (m_app && m_app->state() != QProcess::NotRunning) {
        m_app->kill();
        m_app->waitForFinished(5000);
    }
    if (QTest::currentTestFailed() && m_work) {
        qWarning("application output:\n%s",
                 ReadBytes(m_work->filePath(QStringLiteral("app.log"))).constData());
    }
    m_app.reset();
    // The player the conversion started outlives the application by design.
    const QString player = QFileInfo(m_appFolder + QStringLiteral("/ORFA.EXE")).canonicalFilePath();
    if (m_desktop) {
        for (const std::uint32_t window : m_desktop->VisibleWindowsOfClass(kPlayerClass)) {
            const qint64 pid = m_desktop->Pid(window);
            if (ProcessRunsProgram(pid, player)) {
                QProcess::execute(QStringLiteral("kill"), {QString::number(pid)});
            }
        }
    }
    m_work.reset();
}

void UndoEndToEndTest::InstallAndStart() {
    m_work.emplace();
    QVERIFY(m_work->isValid());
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

    const QString home = m_work->filePath(QStringLiteral("home"));
    const QString runtime = m_work->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("DISPLAY"), m_desktop->display());
    if (!environment.contains(QStringLiteral("ASAN_OPTIONS"))) {
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    }
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QVERIFY(ob::test::UseAlsaOnlySound(&environment, m_work->path(), "type null"));
    m_app = std::make_unique<QProcess>();
    m_app->setProcessEnvironment(environment);
    m_app->setWorkingDirectory(home);
    m_app->setProcessChannelMode(QProcess::MergedChannels);
    m_app->setStandardOutputFile(m_work->filePath(QStringLiteral("app.log")));
    m_app->start(program.canonicalFilePath(), {});
    QVERIFY(m_app->waitForStarted(10000));
    m_score = WaitForOneWindow(*m_desktop, *m_app, kScoreCaption, kStartTimeoutMs);
    QVERIFY2(m_score != 0, "the score window did not appear");
}

bool UndoEndToEndTest::Click(QPoint client) {
    const std::optional<QRect> rect = m_desktop->Geometry(m_score);
    return rect && m_desktop->Click(
                       QPoint(rect->x(), rect->y() + rect->height() - kScoreClientHeight) + client);
}

void UndoEndToEndTest::ctrlZTakesBackTheLastNote_data() {
    QTest::addColumn<bool>("managed");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

void UndoEndToEndTest::ctrlZTakesBackTheLastNote() {
    QFETCH(bool, managed);
    m_desktop =
        std::make_unique<Desktop>(managed ? m_managed->display() : m_bare->display(), managed);
    InstallAndStart();
    if (QTest::currentTestFailed()) {
        return;
    }
    // Middle C in the first column, then D in the second; Ctrl+Z takes the D
    // back, the MML box still holding the focus it has from the start.
    QVERIFY(Click(CellPoint(0 * 21 + 4)));
    QVERIFY(Click(CellPoint(1 * 21 + 5)));
    QVERIFY(m_desktop->Focus(m_score));
    QVERIFY(m_desktop->Key(QStringLiteral("ctrl+z")));
    QVERIFY(Click(PreviousNotePoint(4)));
    QVERIFY(Click(kConvertButton));

    QStringEncoder cp932("Shift_JIS");
    const QByteArray expected =
        CrLfLines({"P120", cp932.encode(QStringLiteral("┃d4   ┃   ┃   ┃   ┃"))});
    const QString playFile = m_appFolder + QStringLiteral("/tyoi.txt");
    QVERIFY2(WaitFor([&] { return ReadBytes(playFile) == expected; }, kStepTimeoutMs),
             ReadBytes(playFile).toHex(' ').constData());
}

}  // namespace ob::e2e

QTEST_GUILESS_MAIN(ob::e2e::UndoEndToEndTest)
#include "tst_undo_end_to_end.moc"
