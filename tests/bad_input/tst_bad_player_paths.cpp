// Player paths that pass the name check but name no usable player, through the
// real launch steps on a private X server: the windows run offscreen, the window
// messaging and the process start are the platform's own. Each launch and each
// closing must come back within a bounded time, say what went wrong, and leave the
// application running.

#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "common/ansi_text_file.h"
#include "platform/process_start.h"
#include "platform/window_messaging.h"
#include "playback/launcher.h"
#include "tests/bad_input/bad_input_rig.h"
#include "tests/launch/x_server.h"
#include "tests/support/x11_windows.h"

namespace ob::bad {
namespace {

enum class Path {
    Folder,
    NotExecutable,
    Missing,
    NoProgramInside,
    MissingInterpreter,
    ExitsAtOnce,
    NeverCloses,
};

// Closing gives up after 2 s in all; a start on top of that must not take long.
constexpr qint64 kBoundMs = 4000;
constexpr int kWindowTimeoutMs = 30000;

bool WriteExecutable(const QString& path, const QByteArray& bytes, bool executable = true) {
    if (!WriteBytes(path, bytes)) {
        return false;
    }
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    if (executable) {
        permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    }
    return QFile::setPermissions(path, permissions);
}

qint64 Timed(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    return timer.elapsed();
}

}  // namespace

class BadPlayerPathsTest final : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();
    void unusablePlayers_data();
    void unusablePlayers();

  private:
    std::size_t playerWindows() const;

    test::PrivateXServer m_server;
    std::vector<qint64> m_started;
};

void BadPlayerPathsTest::initTestCase() {
    QString error;
    QVERIFY2(m_server.Start(test::PrivateXServer::Kind::Bare, QString(), &error),
             qPrintable(error));
    // The messenger reads DISPLAY at every call, and the players inherit it.
    qputenv("DISPLAY", m_server.display().toLocal8Bit());
}

void BadPlayerPathsTest::cleanup() {
    // The stand-in players ignore the close message; these are ours to end.
    for (const qint64 pid : m_started) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() ==
            QStringLiteral(OB_TEST_WINDOW)) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }
    m_started.clear();
    QVERIFY(test::WaitUntil([&] { return playerWindows() == 0; }, 10000));
}

std::size_t BadPlayerPathsTest::playerWindows() const {
    return test::X11ClientWindowsOfClass(m_server.display(), QStringLiteral("CN_ORFA")).size();
}

void BadPlayerPathsTest::unusablePlayers_data() {
    QTest::addColumn<Path>("path");
    QTest::addColumn<QString>("reason");  // part of the message; none when empty
    QTest::newRow("a folder") << Path::Folder << QStringLiteral("フォルダー");
    QTest::newRow("a file that may not be run")
        << Path::NotExecutable << QStringLiteral("実行が許可されていない");
    QTest::newRow("no such file") << Path::Missing << QStringLiteral("見つかりません");
    QTest::newRow("an executable that holds no program")
        << Path::NoProgramInside << QStringLiteral("起動できませんでした");
    QTest::newRow("a script whose interpreter is missing")
        << Path::MissingInterpreter << QStringLiteral("起動できませんでした");
    QTest::newRow("a program that exits at once") << Path::ExitsAtOnce << QString();
    QTest::newRow("a player whose window never closes") << Path::NeverCloses << QString();
}

void BadPlayerPathsTest::unusablePlayers() {
    QFETCH(Path, path);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString player = dir.filePath(QStringLiteral("player/ORFA.EXE"));
    QVERIFY(QDir().mkpath(QFileInfo(player).path()));
    const QString reports = dir.filePath(QStringLiteral("reports"));
    QVERIFY(QDir().mkpath(reports));
    switch (path) {
        case Path::Folder:
            QVERIFY(QDir().mkpath(player));
            break;
        case Path::NotExecutable:
            QVERIFY(WriteExecutable(player, "#!/bin/sh\nexit 0\n", false));
            break;
        case Path::Missing:
            break;
        case Path::NoProgramInside:
            QVERIFY(WriteExecutable(player, QByteArray("\x7f"
                                                       "ELF garbage\0\1\2",
                                                       15)));
            break;
        case Path::MissingInterpreter:
            QVERIFY(WriteExecutable(player, "#!/no/such/interpreter\nexit 0\n"));
            break;
        case Path::ExitsAtOnce:
            QVERIFY(WriteExecutable(player, "#!/bin/sh\nexit 3\n"));
            break;
        case Path::NeverCloses:
            QVERIFY(WriteExecutable(player, "#!/bin/sh\nOB_TEST_ON_CLOSE=ignore OB_TEST_REPORT=" +
                                                QFile::encodeName(reports) +
                                                "/$$ exec " OB_TEST_WINDOW " \"$@\"\n"));
            break;
    }

    const std::unique_ptr<WindowMessenger> windows = CreatePlatformWindowMessenger();
    const std::unique_ptr<ProcessStarter> processes = CreatePlatformProcessStarter();
    test::ScriptedMessageBoxes boxes{MsgAnswer::No};
    PlayerLauncher launcher(*windows, *processes, boxes);
    AppRig rig(QString(), &launcher);
    // The launcher reports through its own boxes; the windows' other boxes go to the rig.
    rig.Start();
    rig.settings.PlayerPath = player;

    // Each stand-in names its report after its process id once its window is mapped.
    const auto reported = [&] {
        std::vector<qint64> pids;
        for (const QString& name : QDir(reports).entryList(QDir::Files)) {
            bool number = false;
            const qint64 pid = name.toLongLong(&number);
            if (number) {
                pids.push_back(pid);
            }
        }
        return pids;
    };
    const auto startedPlayers = [&] { return int(reported().size()); };
    const auto noteStarted = [&] { m_started = reported(); };

    // Two conversions: the second one first tries to close what the first started.
    rig.form1->Image1_MouseUp(4, 1);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const qint64 took = Timed([&] { rig.Convert(); });
        QVERIFY2(took < kBoundMs, qPrintable(QStringLiteral("the convert took %1 ms").arg(took)));
        QVERIFY(QFileInfo(rig.playFile()).isFile());
        if (reason.isEmpty()) {
            QCOMPARE(boxes.texts(), QStringList());
        } else {
            QCOMPARE(boxes.shown.size(), attempt);
            QVERIFY2(boxes.shown.last().text.contains(player) &&
                         boxes.shown.last().text.contains(reason),
                     qPrintable(boxes.shown.last().text));
        }
        if (path == Path::NeverCloses) {
            QVERIFY2(test::WaitUntil([&] { return startedPlayers() == attempt; }, kWindowTimeoutMs),
                     "the stand-in player did not open its window");
            noteStarted();
        }
    }
    if (path == Path::NeverCloses) {
        // Neither window closed; the application waited for neither for long.
        QCOMPARE(playerWindows(), std::size_t(2));
    }

    // The clear button, the editor's monitor and the switches each close or
    // start at most once, within the bound.
    qint64 took = Timed([&] { QTest::mouseClick(rig.form1->command2(), Qt::LeftButton); });
    QVERIFY2(took < kBoundMs, qPrintable(QStringLiteral("the clear button took %1 ms").arg(took)));
    took = Timed([&] { rig.ShowEditor(); });
    QVERIFY2(took < kBoundMs, qPrintable(QStringLiteral("the edit button took %1 ms").arg(took)));
    QTest::keyClicks(rig.editor().editorText(), QStringLiteral("d4 r4"));
    boxes.shown.clear();
    took = Timed([&] { rig.Monitor(); });
    QVERIFY2(took < kBoundMs, qPrintable(QStringLiteral("the monitor took %1 ms").arg(took)));
    QCOMPARE(boxes.shown.size(), reason.isEmpty() ? 0 : 1);
    if (path == Path::NeverCloses) {
        QVERIFY(test::WaitUntil([&] { return startedPlayers() == 3; }, kWindowTimeoutMs));
        noteStarted();
    }
    took = Timed([&] { QTest::mouseClick(rig.editorButton("Command2"), Qt::LeftButton); });
    QVERIFY2(took < kBoundMs, qPrintable(QStringLiteral("the back button took %1 ms").arg(took)));
    QVERIFY(rig.form1->isVisible());

    // The stop closes the player once and ends the run, whatever the player does.
    took = Timed([&] { rig.End(); });
    QVERIFY2(took < kBoundMs, qPrintable(QStringLiteral("the stop took %1 ms").arg(took)));
    QCOMPARE(rig.registry.loadedCount(), 0);
    // Only the editor's question about its changed text, answered No.
    QCOMPARE(rig.messages.texts(), QStringList{kSaveChangesQuestion.toString()});
    QCOMPARE(SplitAnsiLines(ReadBytes(rig.settingsFile())).value(0), QFile::encodeName(player));
}

}  // namespace ob::bad

QTEST_MAIN(ob::bad::BadPlayerPathsTest)
#include "tst_bad_player_paths.moc"
