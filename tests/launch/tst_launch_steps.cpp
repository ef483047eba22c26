// The launch steps on scripted window messaging and process start: the path check,
// the order and bound of the closing, and what a failed start tells the user.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>

#include "platform/process_start.h"
#include "platform/window_messaging.h"
#include "playback/launcher.h"
#include "playback/player.h"
#include "tests/support/message_boxes.h"
#include "tests/support/process_starter.h"
#include "tests/support/strange_places.h"
#include "tests/support/window_messenger.h"

namespace ob::test {
namespace {

using namespace std::chrono_literals;

// The launch steps over scripted windows and a scripted starter that share one log.
struct ScriptedLaunch {
    // Members are built in the order of their declaration, so the log stands first, before the two
    // scripted objects that take its address.
    QStringList log;  // what the launch steps asked the platform for, in order
    ScriptedWindowMessenger windows{&log};
    ScriptedProcessStarter starter{&log};
    ScriptedMessageBoxes boxes;
    // Stays last: it is handed the three objects above, so they have to be built before it and
    // destroyed after it.
    PlayerLauncher launcher{windows, starter, boxes};
};

}  // namespace

// Qt Test runs the private slots in the order of declaration. A slot whose name ends in _data
// fills a table, and the slot of the same name without the ending then runs once for each row, so
// the two must keep matching names and column types.
class LaunchStepsTest final : public QObject {
    Q_OBJECT

  private slots:
    void pathCheck_data();
    void pathCheck();
    void refusedPathShowsMessageAndTouchesNoPlayer_data();
    void refusedPathShowsMessageAndTouchesNoPlayer();
    void closesEveryPlayerBeforeTheStart();
    void playerThatWillNotCloseStopsTheLoopAfterTwoSeconds();
    void closeOnceIsOneLookupOfThePlayerClass();
    void failedStartIsReported();
    void realStartOfWhatIsNoProgramIsReported_data();
    void realStartOfWhatIsNoProgramIsReported();
    void playerInAPlaceOthersCanChange_data();
    void playerInAPlaceOthersCanChange();
};

// The rows pin down the rule as a comparison of the last eight characters, letter for letter, with
// ORFA.EXE. Nothing in front of them matters, and nothing may follow them.
void LaunchStepsTest::pathCheck_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("upper case after a folder") << "/opt/orfa/ORFA.EXE" << true;
    QTest::newRow("backslash folder") << "C:\\Orfa\\ORFA.EXE" << true;
    QTest::newRow("exactly eight characters") << "ORFA.EXE" << true;
    QTest::newRow("blanks in the folder") << "/home/a b/c d/ORFA.EXE" << true;
    // No separator is asked for before the tail: the last eight of these nine characters are
    // ORFA.EXE, so the path passes although the file has another name.
    QTest::newRow("only the tail counts") << "xORFA.EXE" << true;
    QTest::newRow("capital O, lower-case rest") << "C:\\Orfa\\Orfa.exe" << false;
    QTest::newRow("lower case") << "/opt/orfa/orfa.exe" << false;
    QTest::newRow("one letter differs in case") << "/opt/ORFA.EXe" << false;
    QTest::newRow("empty") << "" << false;
    // Seven characters. Taking the last eight of a path must also work out for one that does not
    // have so many.
    QTest::newRow("shorter than eight") << "RFA.EXE" << false;
    QTest::newRow("trailing blank") << "/opt/ORFA.EXE " << false;
    QTest::newRow("trailing separator") << "/opt/ORFA.EXE/" << false;
    QTest::newRow("full-width letters") << QStringLiteral("/opt/ＯＲＦＡ.ＥＸＥ") << false;
}

// Calls the check by itself, with no launcher around it; the files of the rows need not exist.
void LaunchStepsTest::pathCheck() {
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    QCOMPARE(PlayerPathAccepted(path), accepted);
}

void LaunchStepsTest::refusedPathShowsMessageAndTouchesNoPlayer_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("Orfa.exe") << "C:\\Orfa\\Orfa.exe";
    QTest::newRow("empty") << "";
    QTest::newRow("other program") << "/usr/bin/true";
}

void LaunchStepsTest::refusedPathShowsMessageAndTouchesNoPlayer() {
    QFETCH(QString, path);
    ScriptedLaunch steps;
    // One player is open, so that a closing done by mistake would show twice: as a line in the log
    // and as a count of 0 at the end.
    steps.windows.openWindows = 1;

    steps.launcher.LaunchPlayer(path, QStringLiteral("/app/tyoi.txt"));

    QCOMPARE(steps.boxes.shown.size(), 1);
    QCOMPARE(steps.boxes.shown[0].text,
             QStringLiteral("Orfa本体（Orfa.exe）のパスが正しく設定されていません。"
                            "メニューを開いて設定を行って下さい。"));
    QCOMPARE(steps.boxes.shown[0].buttons, MsgButtons::Ok);
    // A refused path comes without an icon, unlike a player refused for its place, which brings a
    // warning in playerInAPlaceOthersCanChange().
    QCOMPARE(steps.boxes.shown[0].icon, MsgIcon::None);
    // Both scripted objects write to this log, so an empty one means neither a lookup nor a start;
    // on a failure the joined lines show what was asked for.
    QVERIFY2(steps.log.isEmpty(), qPrintable(steps.log.join(u'\n')));
    QCOMPARE(steps.windows.openWindows, 1);
}

void LaunchStepsTest::closesEveryPlayerBeforeTheStart() {
    ScriptedLaunch steps;
    // The loop learns that it is done only from a lookup that finds nothing, so three windows take
    // four lookups.
    steps.windows.openWindows = 3;

    // Both paths have a blank in them; the log line below shows that they reach the starter
    // undivided.
    steps.launcher.LaunchPlayer(QStringLiteral("/opt/a b/ORFA.EXE"),
                                QStringLiteral("/app folder/tyoi.txt"));

    // Three closes that found a window, one lookup that found none, then the start.
    const QStringList expected = {QStringLiteral("close CN_orfa"), QStringLiteral("close CN_orfa"),
                                  QStringLiteral("close CN_orfa"), QStringLiteral("close CN_orfa"),
                                  QStringLiteral("start /opt/a b/ORFA.EXE | /app folder/tyoi.txt")};
    // The comparison is exact, so it also fixes the spelling CN_orfa of the closing loop.
    // ClosePlayerOnce() spells the class CN_ORFA, as its own test shows.
    QCOMPARE(steps.log, expected);
    QCOMPARE(steps.windows.openWindows, 0);
    QVERIFY(steps.boxes.shown.isEmpty());
    // A wait of zero or less would give a player no time to go, and one above 2000 ms would break
    // the bound of the whole loop.
    for (const std::chrono::milliseconds timeout : steps.windows.timeouts) {
        QVERIFY(timeout > 0ms);
        QVERIFY(timeout <= 2000ms);
    }
}

void LaunchStepsTest::playerThatWillNotCloseStopsTheLoopAfterTwoSeconds() {
    ScriptedLaunch steps;
    // A refusing window is found again at each lookup, so only the clock can end the loop. The
    // test runs on real time and takes about two seconds.
    steps.windows.refusing = true;

    QElapsedTimer timer;
    timer.start();
    steps.launcher.LaunchPlayer(QStringLiteral("/opt/ORFA.EXE"), QStringLiteral("/app/tyoi.txt"));
    const qint64 elapsed = timer.elapsed();

    // The lower limit shows that the player was given its time, with 100 ms of tolerance; the
    // upper one leaves a slow machine a second of room.
    QVERIFY2(elapsed >= 1900 && elapsed < 3000, qPrintable(QString::number(elapsed)));
    // At least one closing and the start. How many lookups fit into two seconds depends on the
    // machine, so no exact number is asked for.
    QVERIFY(steps.log.size() >= 2);
    QCOMPARE(steps.log.last(), QStringLiteral("start /opt/ORFA.EXE | /app/tyoi.txt"));
    // Each wait is what is left of the two seconds, so they shrink and never exceed it.
    for (qsizetype i = 1; i < steps.windows.timeouts.size(); ++i) {
        // Equal neighbours pass, because two lookups close together can have the same number of
        // whole milliseconds left.
        QVERIFY(steps.windows.timeouts[i] <= steps.windows.timeouts[i - 1]);
    }
    // As the waits do not grow, a bound on the first one holds for them all.
    QVERIFY(steps.windows.timeouts.front() <= 2000ms);
    QVERIFY(steps.boxes.shown.isEmpty());
}

void LaunchStepsTest::closeOnceIsOneLookupOfThePlayerClass() {
    ScriptedLaunch steps;
    // Two windows are open, so that a loop in place of the single lookup would show: it would log
    // more lines and leave no window.
    steps.windows.openWindows = 2;

    steps.launcher.ClosePlayerOnce();
    QCOMPARE(steps.log, QStringList{QStringLiteral("close CN_ORFA")});
    QCOMPARE(steps.windows.openWindows, 1);
    QVERIFY(steps.windows.timeouts.front() > 0ms && steps.windows.timeouts.front() <= 2000ms);

    // Without a window the call still makes its one lookup, which takes the log from one line to
    // two, and it has nothing to tell the user.
    steps.windows.openWindows = 0;
    steps.launcher.ClosePlayerOnce();
    QCOMPARE(steps.log.size(), 2);
    QVERIFY(steps.boxes.shown.isEmpty());
}

void LaunchStepsTest::failedStartIsReported() {
    ScriptedLaunch steps;
    // A text here makes the scripted starter fail and give it as the reason; cleared again further
    // down, the starter succeeds.
    steps.starter.failWith = QStringLiteral("the reason");

    // The path ends in ORFA.EXE, so it passes the path check and the launch gets as far as the
    // starter.
    steps.launcher.LaunchPlayer(QStringLiteral("/gone/ORFA.EXE"), QStringLiteral("/app/tyoi.txt"));

    QCOMPARE(steps.boxes.shown.size(), 1);
    QVERIFY(steps.boxes.shown[0].text.contains(QStringLiteral("起動できませんでした")));
    QVERIFY(steps.boxes.shown[0].text.contains(QStringLiteral("/gone/ORFA.EXE")));
    QVERIFY(steps.boxes.shown[0].text.contains(QStringLiteral("the reason")));
    QCOMPARE(steps.boxes.shown[0].buttons, MsgButtons::Ok);

    // The application goes on: the next launch runs the steps again.
    steps.starter.failWith.clear();
    steps.launcher.LaunchPlayer(QStringLiteral("/opt/ORFA.EXE"), QStringLiteral("/app/tyoi.txt"));
    // Still the one box of the first launch: the second adds none.
    QCOMPARE(steps.boxes.shown.size(), 1);
    QCOMPARE(steps.log.last(), QStringLiteral("start /opt/ORFA.EXE | /app/tyoi.txt"));
}

void LaunchStepsTest::realStartOfWhatIsNoProgramIsReported_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << "missing" << QStringLiteral("ファイルが見つかりません");
    QTest::newRow("folder") << "folder" << QStringLiteral("フォルダー");
    QTest::newRow("not executable") << "plain" << QStringLiteral("実行が許可されていない");
    // The reason is empty because the wording is left open. Every text contains the empty string,
    // so for this row the test relies on its last check, that the final line of the message is not
    // blank.
    QTest::newRow("executable text that no system can run") << "garbage" << QString();
}

void LaunchStepsTest::realStartOfWhatIsNoProgramIsReported() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a b/ORFA.EXE"));
    // The parent folder is made for all rows, so that in the row of the missing file nothing but
    // the file itself is missing.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("a b"))));
    if (kind == u"folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind != u"missing") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // No "#!" line and no executable header: exec refuses it.
        file.write("\x01\x02\x03 not a program\n");
        // Closed before the launch: this writes the buffered text out, and Linux refuses to run a
        // file that is still open for writing, which would give another reason than the one under
        // test.
        file.close();
        if (kind == u"garbage") {
            // Only this row gets the execute bit. The start then passes the permission check and
            // fails on the content; the plain file stays without the bit and fails earlier.
            QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
        }
    }

    ScriptedWindowMessenger windows;
    // The starter is the platform's own here, while windows and boxes stay scripted. It is
    // declared before the launcher, which uses it by reference, and so outlives it.
    const std::unique_ptr<ProcessStarter> starter = CreatePlatformProcessStarter();
    ScriptedMessageBoxes boxes;
    PlayerLauncher launcher(windows, *starter, boxes);
    launcher.LaunchPlayer(path, dir.filePath(QStringLiteral("tyoi.txt")));

    QCOMPARE(boxes.shown.size(), 1);
    const QString& text = boxes.shown[0].text;
    QVERIFY2(text.contains(path), qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    // The reason line is there and says something.
    QVERIFY2(text.split(u'\n').size() >= 3 && !text.split(u'\n').last().trimmed().isEmpty(),
             qPrintable(text));
}

// A change is two words, the target and what is done to it: "file g+w" sets the group's write bit
// on the player, and "folder 4001" gives its folder to that uid. An empty change leaves the place
// as it was made.
void LaunchStepsTest::playerInAPlaceOthersCanChange_data() {
    QTest::addColumn<QString>("change");  // what is done to the player's place
    QTest::addColumn<QString>("reason");  // a part of the message; empty: it starts
    QTest::newRow("own file in an own folder") << ""
                                               << "";
    QTest::newRow("file writable by others") << "file o+w"
                                             << "他のユーザーも書き換えられる";
    QTest::newRow("file writable by the group") << "file g+w"
                                                << "他のユーザーも書き換えられる";
    QTest::newRow("file of uid 4001") << "file 4001"
                                      << "別のユーザー（uid 4001）";
    QTest::newRow("folder writable by others") << "folder o+w"
                                               << "他のユーザーも書き換えられる";
    QTest::newRow("folder of uid 4001") << "folder 4001"
                                        << "別のユーザー（uid 4001）";
    // The link itself lies in a folder that nobody else can write to. The refusal shows that the
    // place of the file behind the link is looked at too.
    QTest::newRow("link into a folder writable by others") << "link o+w"
                                                           << "他のユーザーも書き換えられる";
}

// A player that another user could have replaced is not started: the launch
// says why, and nothing runs.
void LaunchStepsTest::playerInAPlaceOthersCanChange() {
    QFETCH(QString, change);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkpath(folder));
    const QString player = folder + QStringLiteral("/ORFA.EXE");
    // A copy of a small system program stands in for the player. The starter is scripted, so it is
    // not run.
    QVERIFY(QFile::copy(QStringLiteral("/bin/true"), player));
    QString launched = player;
    // Skipping empty parts turns the empty change into an empty list. Otherwise it would give one
    // empty word, and words[1] would read past the end.
    const QStringList words = change.split(u' ', Qt::SkipEmptyParts);
    if (!words.isEmpty()) {
        // The link rows change the folder as well: the player behind the link lies in it.
        const QString target = words[0] == u"file" ? player : folder;
        if (words[1] == u"4001") {
            if (!GiveToAnotherUser(target)) {
                // Skips this row alone; the rows that change mode bits still run for an ordinary
                // user.
                QSKIP("giving a file to another user needs root");
            }
        } else {
            QVERIFY(AddModeBits(target, words[1] == u"g+w" ? S_IWGRP : S_IWOTH));
        }
        if (words[0] == u"link") {
            const QString safe = dir.filePath(QStringLiteral("safe"));
            QVERIFY(QDir().mkpath(safe));
            // The link has the player's name as well, so the path check accepts it and the launch
            // gets as far as looking at the place.
            launched = safe + QStringLiteral("/ORFA.EXE");
            QVERIFY(QFile::link(player, launched));
        }
    }
    ScriptedLaunch steps;
    steps.launcher.LaunchPlayer(launched, QStringLiteral("/app/tyoi.txt"));
    if (reason.isEmpty()) {
        QCOMPARE(steps.starter.started.size(), std::size_t{1});
        QVERIFY(steps.boxes.shown.isEmpty());
        return;
    }
    QVERIFY(steps.starter.started.empty());
    QCOMPARE(steps.boxes.shown.size(), 1);
    const QString text = steps.boxes.shown[0].text;
    // The message names the path that was launched, which in the link row is the link and not the
    // file behind it.
    QVERIFY2(text.startsWith(QStringLiteral("Orfa本体を起動できませんでした。")) &&
                 text.contains(reason) && text.contains(launched),
             qPrintable(text));
    QCOMPARE(steps.boxes.shown[0].icon, MsgIcon::Warning);
}

}  // namespace ob::test

// A QCoreApplication is enough, since windows and boxes are scripted; the tests need no display.
QTEST_GUILESS_MAIN(ob::test::LaunchStepsTest)
#include "tst_launch_steps.moc"
