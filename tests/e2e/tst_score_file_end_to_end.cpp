// A score kept and opened again as a user does it: the installed application on
// a private X server, notes placed with the pointer, the score saved through the
// menu and Qt's own file dialog (the path typed into it), the grid cleared, the
// score opened through the menu and the dialog again, and converted: the play
// file has the same bytes as before the clear.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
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

using ob::test::ReadBytes;

namespace {

constexpr int kStartTimeoutMs = 60000;  // a sanitizer build starts slowly
constexpr int kStepTimeoutMs = 15000;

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
    EndStartedProgram(m_app, m_work ? m_work->path() : QString());
    // Players the application started outlive it by design; these are ours to end.
    EndProgramProcesses(*m_desktop, kPlayerClass, m_appFolder + QStringLiteral("/ORFA.EXE"));
}

void ScoreFileEndToEndTest::InstallAndStart() {
    m_home = m_work->filePath(QStringLiteral("home"));
    QString error;
    StartedApplication started =
        InstallAndStartApplication(*m_desktop, m_work->path(), kStartTimeoutMs, &error);
    m_app = std::move(started.process);
    m_appFolder = started.installed.appFolder;
    m_score = started.scoreWindow;
    QVERIFY2(m_score != 0, qPrintable(error));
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
