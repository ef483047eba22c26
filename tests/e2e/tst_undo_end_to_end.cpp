// Undo on the installed application, with the pointer and the keyboard of a
// private X server: notes clicked onto the grid, Ctrl+Z pressed through
// xdotool, and the play file the conversion writes afterwards.

#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "tests/e2e/desktop.h"
#include "tests/e2e/installed_build.h"
#include "tests/e2e/score_window_places.h"
#include "tests/launch/x_server.h"
#include "tests/support/test_files.h"

namespace ob::e2e {

using ob::test::CrLfLines;
using ob::test::ReadBytes;

namespace {

constexpr int kStartTimeoutMs = 60000;  // a sanitizer build starts slowly
constexpr int kStepTimeoutMs = 15000;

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
    bool Click(QPoint client) const {
        return m_desktop->ClickInClient(m_score, kScoreClientHeight, client);
    }

    TwoDesktops m_servers;
    std::unique_ptr<Desktop> m_desktop;
    std::optional<QTemporaryDir> m_work;
    QString m_appFolder;
    std::unique_ptr<QProcess> m_app;
    std::uint32_t m_score = 0;
};

void UndoEndToEndTest::initTestCase() {
    const QString missing = MissingTool({"xdotool", "xwininfo", "Xvfb"});
    QVERIFY2(missing.isEmpty(),
             qPrintable(missing + QStringLiteral(" is not installed (scripts/install-deps.sh)")));
    QString error;
    QVERIFY2(m_servers.Start(&error), qPrintable(error));
}

void UndoEndToEndTest::cleanup() {
    EndApplicationAndPlayers(m_app, m_work ? m_work->path() : QString(), m_desktop.get(),
                             m_appFolder);
    m_work.reset();
}

void UndoEndToEndTest::InstallAndStart() {
    m_work.emplace();
    QVERIFY(m_work->isValid());
    QString error;
    StartedApplication started =
        InstallAndStartApplication(*m_desktop, m_work->path(), kStartTimeoutMs, &error);
    m_app = std::move(started.process);
    m_appFolder = started.installed.appFolder;
    m_score = started.scoreWindow;
    QVERIFY2(m_score != 0, qPrintable(error));
}

void UndoEndToEndTest::ctrlZTakesBackTheLastNote_data() {
    QTest::addColumn<bool>("managed");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

void UndoEndToEndTest::ctrlZTakesBackTheLastNote() {
    QFETCH(bool, managed);
    m_desktop = m_servers.Open(managed);
    InstallAndStart();
    if (QTest::currentTestFailed()) {
        return;
    }
    // Middle C in the first column, then D in the second; Ctrl+Z takes the D
    // back, the MML box still holding the focus it has from the start.
    QVERIFY(Click(CellPoint(0, 4)));
    QVERIFY(Click(CellPoint(1, 5)));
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
