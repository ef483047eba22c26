// The Debian package as the users of a machine meet it: installed by root,
// then started by two normal users from its desktop entry and its command, on a
// private X server with a window manager, every step taken with the pointer and
// the keyboard through xdotool. What each user gets is checked from outside:
// the player's window and process, the user's play file and settings file, and
// that nothing of the installed system changed.
//
// Run as root by scripts/package-check.sh after `apt-get install ./….deb`, with
// the names of two normal users in OB_PACKAGE_USERS ("alice bob"); the users'
// programs are started through setpriv with their own ids and no other groups.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringEncoder>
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

using ob::test::CrLfLines;
using ob::test::ReadBytes;
using ob::test::WriteBytes;

namespace {

constexpr int kStartTimeoutMs = 60000;
constexpr int kStepTimeoutMs = 15000;

// Where the package puts the program.
const QString kAppFolder = QStringLiteral("/usr/lib/orfa-beginner");
const QString kCommand = QStringLiteral("/usr/bin/orfa-beginner");
const QString kDesktopEntry = QStringLiteral("/usr/share/applications/orfa-beginner.desktop");

QByteArray Cp932(const QString& text) {
    QStringEncoder encoder("Shift_JIS");
    return encoder.encode(text);
}

// The thirteen lines of begin.ini: player, P number, font size, ten phrases.
QByteArray SettingsBytes(const QByteArray& pValue) {
    QList<QByteArray> lines{(kAppFolder + QStringLiteral("/ORFA.EXE")).toLocal8Bit(), pValue};
    while (lines.size() < 13) {
        lines.append(QByteArray());
    }
    return CrLfLines(lines);
}

// A normal user of the machine, and the folders the test gives them.
struct User {
    QString name;
    uid_t uid = 0;
    gid_t gid = 0;
    QString work;  // work/home, work/runtime, the sound settings, the program's log
    QString home() const { return work + QStringLiteral("/home"); }
    QString runtime() const { return work + QStringLiteral("/runtime"); }
    QString playFile() const { return runtime() + QStringLiteral("/orfa-beginner/tyoi.txt"); }
    QString settingsFile() const {
        return home() + QStringLiteral("/.config/orfa-beginner/begin.ini");
    }
    MachineUser machineUser() const { return {uid, gid}; }
};

// Every file, folder and link under `root` with its kind, size, mode, owner and
// times of change: a file written, replaced, touched or made changes its line.
// Empty when find failed.
QSet<QString> Listing(const QString& root) {
    QProcess find;
    find.start(QStringLiteral("find"), {root, QStringLiteral("-xdev"), QStringLiteral("-printf"),
                                        QStringLiteral("%p %y %s %m %U:%G %T@ %C@\\n")});
    if (!find.waitForFinished(120000) || find.exitStatus() != QProcess::NormalExit ||
        find.exitCode() != 0) {
        return {};
    }
    const QStringList lines =
        QString::fromLocal8Bit(find.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return QSet<QString>(lines.begin(), lines.end());
}

// The real user id of a running process; -1 when it has ended.
qint64 ProcessUid(qint64 pid) {
    for (const QByteArray& line :
         ReadBytes(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("Uid:")) {
            return line.mid(4).trimmed().split('\t').first().toLongLong();
        }
    }
    return -1;
}

}  // namespace

class InstalledPackageTest final : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();

    void melodyPlaysWithEachUsersOwnFiles_data();
    void melodyPlaysWithEachUsersOwnFiles();
    void scoreFileOpensFromTheCommandLine_data();
    void scoreFileOpensFromTheCommandLine();
    // Last: nothing the users did changed the installed system.
    void installedSystemIsUnchanged();

  private:
    // Starts `arguments` (a program and its arguments) as `user`, with that user's
    // own home, configuration and runtime folders, on the test's display.
    void StartAs(const User& user, const QStringList& arguments);
    std::uint32_t WaitForScoreWindow();
    bool Click(QPoint client, int button = 1) const {
        return m_desktop->ClickInClient(m_score, kScoreClientHeight, client, button);
    }
    // Waits for one player window, checks that `user` runs the installed player
    // on the user's play file, and returns its process.
    qint64 WaitForPlayerOf(const User& user);
    // メニュー, then its last item 終了, answering いいえ to the question about an
    // unsaved grid when there is one; the application ends.
    void QuitFromMenu(bool unsavedGrid);

    test::PrivateXServer m_server;
    std::unique_ptr<Desktop> m_desktop;
    QTemporaryDir m_work;
    QList<User> m_users;
    QSet<QString> m_usrBefore;
    // What each user's begin.ini holds after that user's last run.
    QMap<QString, QByteArray> m_settingsOf;
    std::unique_ptr<QProcess> m_app;
    QString m_appWork;
    std::uint32_t m_score = 0;
    QList<qint64> m_players;
};

void InstalledPackageTest::initTestCase() {
    QVERIFY2(::geteuid() == 0, "run as root by scripts/package-check.sh");
    const QString missing = MissingTool({"xdotool", "xwininfo", "Xvfb", "openbox", "setpriv"});
    QVERIFY2(missing.isEmpty(),
             qPrintable(missing + QStringLiteral(" is not installed (scripts/install-deps.sh)")));
    for (const QString& path : {kAppFolder + QStringLiteral("/orfa-beginner"),
                                kAppFolder + QStringLiteral("/ORFA.EXE"), kCommand}) {
        QVERIFY2(QFileInfo(path).isExecutable(), qPrintable(path + " is not installed"));
    }
    QVERIFY(m_work.isValid());
    // The users reach their own folders below the test's.
    QVERIFY(QFile::setPermissions(m_work.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ExeOwner | QFile::ExeGroup |
                                                     QFile::ExeOther));
    const QStringList names =
        qEnvironmentVariable("OB_PACKAGE_USERS").split(u' ', Qt::SkipEmptyParts);
    QVERIFY2(names.size() == 2, "OB_PACKAGE_USERS names two normal users");
    for (const QString& name : names) {
        const passwd* entry = ::getpwnam(name.toLocal8Bit().constData());
        QVERIFY2(entry, qPrintable(name + " is no user of this machine"));
        QVERIFY2(entry->pw_uid != 0, qPrintable(name + " is root"));
        User user{name, entry->pw_uid, entry->pw_gid, m_work.filePath(name)};
        QProcessEnvironment ignored;
        QString error;
        QVERIFY2(SetUpFreshUser(&ignored, user.work, QString(), &error), qPrintable(error));
        QVERIFY(GiveToUser(user.work, user.machineUser()));
        m_users.append(user);
    }

    QString error;
    QVERIFY2(m_server.Start(test::PrivateXServer::Kind::WithWindowManager, QString(), &error),
             qPrintable(error));
    m_desktop = std::make_unique<Desktop>(m_server.display(), true);
    m_usrBefore = Listing(QStringLiteral("/usr"));
    QVERIFY2(!m_usrBefore.isEmpty(), "find could not list /usr");
}

void InstalledPackageTest::cleanup() {
    EndStartedProgram(m_app, m_appWork);
    // Players the application started outlive it by design; these are ours to end.
    EndProgramProcesses(*m_desktop, kPlayerClass, kAppFolder + QStringLiteral("/ORFA.EXE"),
                        m_players);
    m_players.clear();
    WaitFor([&] { return m_desktop->visibleWindowsOfClass(kPlayerClass).isEmpty(); },
            kStepTimeoutMs);
    m_score = 0;
}

void InstalledPackageTest::StartAs(const User& user, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString error;
    QVERIFY2(SetUpFreshUser(&environment, user.work, m_desktop->display(), &error),
             qPrintable(error));
    environment.insert(QStringLiteral("USER"), user.name);
    environment.insert(QStringLiteral("LOGNAME"), user.name);
    // Root's session and its buses are not the user's.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("XAUTHORITY"));
    // ALSA's null device takes the player's sound on any machine.
    QVERIFY(ob::test::UseAlsaOnlySound(&environment, user.work, "type null"));
    QVERIFY(GiveToUser(user.work, user.machineUser()));
    m_appWork = user.work;
    // The user's own ids and no other groups: the program can do exactly what
    // that user can.
    m_app = StartProgram(arguments.first(), arguments.mid(1), environment, user.home(),
                         user.work + QStringLiteral("/app.log"), &error, user.machineUser());
    QVERIFY2(m_app, qPrintable(error));
}

std::uint32_t InstalledPackageTest::WaitForScoreWindow() {
    return WaitForOneWindow(*m_desktop, *m_app, kScoreCaption.toString(), kStartTimeoutMs);
}

qint64 InstalledPackageTest::WaitForPlayerOf(const User& user) {
    QList<std::uint32_t> players;
    if (!WaitFor(
            [&] {
                players = m_desktop->visibleWindowsOfClass(kPlayerClass);
                return players.size() == 1;
            },
            kStartTimeoutMs)) {
        qWarning("no player window appeared");
        return 0;
    }
    const qint64 pid = m_desktop->pid(players.first());
    m_players.append(pid);
    const QString player = kAppFolder + QStringLiteral("/ORFA.EXE");
    if (!ProcessRunsProgram(pid, player)) {
        qWarning("the player window is not the installed player's");
        return 0;
    }
    if (ProcessUid(pid) != user.uid) {
        qWarning("the player runs as uid %lld, not as %s", ProcessUid(pid), qPrintable(user.name));
        return 0;
    }
    if (!PlayerPlaysFile(*m_desktop, pid, user.playFile())) {
        return 0;
    }
    return pid;
}

void InstalledPackageTest::QuitFromMenu(bool unsavedGrid) {
    QVERIFY(m_desktop->Raise(m_score));
    const std::optional<QRect> rect = m_desktop->geometry(m_score);
    QVERIFY(rect);
    const int menuBarHeight = rect->height() - kScoreClientHeight;
    QVERIFY(menuBarHeight > 0);
    const QList<std::uint32_t> before = m_desktop->visibleWindowsOfProcess(m_app->processId());
    QVERIFY(m_desktop->Click(rect->topLeft() + QPoint(20, menuBarHeight / 2)));
    QVERIFY2(WaitFor(
                 [&] {
                     return m_desktop->visibleWindowsOfProcess(m_app->processId()).size() >
                            before.size();
                 },
                 kStepTimeoutMs),
             "the menu did not open");
    QVERIFY(m_desktop->Key("Up"));
    QVERIFY(m_desktop->Key("Return"));
    if (unsavedGrid) {
        // The stop asks about a grid never saved to a score file; いいえ lets it go.
        QVERIFY2(AnswerNo(*m_desktop, *m_app, kStepTimeoutMs),
                 "the unsaved grid was not asked about");
    }
    QVERIFY2(m_app->waitForFinished(kStepTimeoutMs), "the application did not end");
    QCOMPARE(m_app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app->exitCode(), 0);
}

void InstalledPackageTest::melodyPlaysWithEachUsersOwnFiles_data() {
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("typedP");
    QTest::addColumn<QByteArray>("expectedP");
    QTest::newRow("first user, P 96") << 0 << QStringLiteral("96") << QByteArray("96");
    QTest::newRow("second user, P 140") << 1 << QStringLiteral("140") << QByteArray("140");
    // The first user's P comes back from that user's own settings, not the other's.
    QTest::newRow("first user again") << 0 << QString() << QByteArray("96");
}

void InstalledPackageTest::melodyPlaysWithEachUsersOwnFiles() {
    QFETCH(int, user);
    QFETCH(QString, typedP);
    QFETCH(QByteArray, expectedP);
    const User& u = m_users.at(user);

    // Started the way a desktop starts it: from the entry's Exec line, with no file.
    QString error;
    QStringList command = DesktopEntryCommand(kDesktopEntry, &error);
    QVERIFY2(!command.isEmpty(), qPrintable(error));
    command.removeAll(QStringLiteral("%F"));
    QCOMPARE(QFileInfo(command.first()).canonicalFilePath(),
             kAppFolder + QStringLiteral("/orfa-beginner"));
    StartAs(u, command);
    if (QTest::currentTestFailed()) {
        return;
    }
    m_score = WaitForScoreWindow();
    QVERIFY2(m_score != 0, "the score window did not appear");

    // Middle C, and the previous bar ended on it.
    QVERIFY(Click(CellPoint(0, 4)));
    if (!typedP.isEmpty()) {
        QVERIFY(Click(kPBox));
        QVERIFY(m_desktop->Focus(m_score));
        QVERIFY(m_desktop->Key("ctrl+a BackSpace"));
        QVERIFY(m_desktop->Type(typedP));
    }
    QVERIFY(Click(PreviousNotePoint(4)));
    QVERIFY(Click(kConvertButton));

    const QByteArray expectedPlayFile =
        CrLfLines({"P" + expectedP, Cp932(QStringLiteral("┃d4   ┃   ┃   ┃   ┃"))});
    QVERIFY2(WaitFor([&] { return ReadBytes(u.playFile()) == expectedPlayFile; }, kStepTimeoutMs),
             ReadBytes(u.playFile()).toHex(' ').constData());
    QVERIFY2(WaitForPlayerOf(u) != 0, "the installed player does not play the user's file");
    QVERIFY(QFileInfo(u.playFile()).ownerId() == u.uid);

    QuitFromMenu(true);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(ReadBytes(u.settingsFile()), SettingsBytes(expectedP));
    QCOMPARE(QFileInfo(u.settingsFile()).ownerId(), u.uid);
    m_settingsOf[u.name] = SettingsBytes(expectedP);
    // Each user's settings are as that user's last run left them; a user who has
    // not run the program yet has none.
    for (const User& other : m_users) {
        if (m_settingsOf.contains(other.name)) {
            QCOMPARE(ReadBytes(other.settingsFile()), m_settingsOf.value(other.name));
        } else {
            QVERIFY2(!QFileInfo::exists(other.settingsFile()), qPrintable(other.settingsFile()));
        }
    }
    // The application folder holds no user's files.
    QVERIFY(!QFileInfo::exists(kAppFolder + QStringLiteral("/begin.ini")));
    QVERIFY(!QFileInfo::exists(kAppFolder + QStringLiteral("/tyoi.txt")));
}

void InstalledPackageTest::scoreFileOpensFromTheCommandLine_data() {
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plain name") << QStringLiteral("scale.obscore");
    QTest::newRow("blanks and Japanese") << QStringLiteral("わたしの 楽譜 1.obscore");
}

void InstalledPackageTest::scoreFileOpensFromTheCommandLine() {
    QFETCH(QString, fileName);
    const User& u = m_users.at(0);
    const QString score = u.home() + u'/' + fileName;
    QVERIFY(WriteBytes(score, kMelodyScoreFile));
    QVERIFY(GiveToUser(score, u.machineUser()));
    StartAs(u, {kCommand, score});
    if (QTest::currentTestFailed()) {
        return;
    }
    m_score = WaitForScoreWindow();
    QVERIFY2(m_score != 0, "the score window did not appear");
    // The opened grid, with its previous-note line, converts without a click on it.
    QVERIFY(Click(kConvertButton));
    const QByteArray expectedPlayFile = CrLfLines({"P120", Cp932(kMelodyMml)});
    QVERIFY2(WaitFor([&] { return ReadBytes(u.playFile()) == expectedPlayFile; }, kStepTimeoutMs),
             ReadBytes(u.playFile()).toHex(' ').constData());
    QVERIFY2(WaitForPlayerOf(u) != 0, "the installed player does not play the user's file");
}

void InstalledPackageTest::installedSystemIsUnchanged() {
    const QSet<QString> after = Listing(QStringLiteral("/usr"));
    QVERIFY2(!after.isEmpty(), "find could not list /usr");
    QStringList changed;
    for (const QString& line : after) {
        if (!m_usrBefore.contains(line)) {
            changed.append(QStringLiteral("now: ") + line);
        }
    }
    for (const QString& line : m_usrBefore) {
        if (!after.contains(line)) {
            changed.append(QStringLiteral("was: ") + line);
        }
    }
    changed.sort();
    QVERIFY2(changed.isEmpty(), qPrintable(changed.mid(0, 40).join(u'\n')));
}

}  // namespace ob::e2e

QTEST_GUILESS_MAIN(ob::e2e::InstalledPackageTest)
#include "tst_installed_package.moc"
