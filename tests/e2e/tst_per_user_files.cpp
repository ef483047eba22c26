// Where the installed application keeps begin.ini and its play file, for the user
// who runs it: beside the program where that user can write its folder, in the
// user's own folders where not (a system-wide install), and never another user's.
// Each run opens a score file named on the command line, converts it with
// 「変換/モニタ」 and ends with the window's close box.

#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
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
enum class Place { BesideTheProgram, UsersOwn };
}  // namespace ob::e2e

Q_DECLARE_METATYPE(std::optional<ob::e2e::MachineUser>)
Q_DECLARE_METATYPE(ob::e2e::Place)

namespace ob::e2e {

using ob::test::ReadBytes;

namespace {

constexpr int kStartTimeoutMs = 60000;  // a sanitizer build starts slowly
constexpr int kStepTimeoutMs = 20000;

// Users with no name on the machine and no file of their own outside the test.
constexpr MachineUser kNobody{65534, 65534};
constexpr MachineUser kSecondUser{4001, 4001};

QByteArray ScoreWithP(const QByteArray& p) {
    return "OBSCORE 1.0\nclef treble\nkey 0 sharp\nprevious 4\ninstrument normal\np \"" + p +
           "\"\ncell 1 4 note 4\ncell 2 7 note 4\nend\n";
}

// The names of the files under `folder`, with their sizes and times.
QStringList Listing(const QString& folder) {
    QStringList listing;
    QProcess find;
    find.start(QStringLiteral("find"),
               {folder, QStringLiteral("-printf"), QStringLiteral("%p %s %T@ %m\\n")});
    find.waitForFinished(10000);
    listing = QString::fromLocal8Bit(find.readAllStandardOutput()).split(u'\n');
    listing.sort();
    return listing;
}

}  // namespace

class PerUserFilesTest final : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();
    void filesFollowWhoCanWriteTheFolder_data();
    void filesFollowWhoCanWriteTheFolder();
    void twoUsersKeepTheirOwn();

  private:
    std::optional<InstalledBuild> Install(const QString& name, std::optional<MachineUser> owner);
    // One run of the user whose files are under `userWork`: the score with P `p`
    // opened from the command line, converted, and the window closed. The play
    // file is read back at `playFile` while the run lasts.
    void RunOnce(const InstalledBuild& installed, std::optional<MachineUser> user,
                 const QString& userWork, const QByteArray& p, const QString& playFile);

    std::unique_ptr<test::PrivateXServer> m_server;
    std::unique_ptr<Desktop> m_desktop;
    std::optional<QTemporaryDir> m_work;
    QString m_appFolder;
    QString m_userWork;  // the last run's
    std::unique_ptr<QProcess> m_app;
};

void PerUserFilesTest::initTestCase() {
    const QString missing = MissingTool({"xdotool", "xwininfo", "Xvfb", "setpriv"});
    QVERIFY2(missing.isEmpty(),
             qPrintable(missing + QStringLiteral(" is not installed (scripts/install-deps.sh)")));
    if (::geteuid() != 0) {
        QSKIP("runs the application as other users, which needs root");
    }
    m_server = std::make_unique<test::PrivateXServer>();
    QString error;
    QVERIFY2(m_server->Start(test::PrivateXServer::Kind::Bare, QString(), &error),
             qPrintable(error));
    m_desktop = std::make_unique<Desktop>(m_server->display(), false);
    m_work.emplace();
    QVERIFY(m_work->isValid());
    // Every user reaches the installs and their own folders through it.
    QVERIFY(QFile::setPermissions(
        m_work->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                            QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
}

void PerUserFilesTest::cleanup() {
    EndApplicationAndPlayers(m_app, m_userWork, m_desktop.get(), m_appFolder);
}

std::optional<InstalledBuild> PerUserFilesTest::Install(const QString& name,
                                                        std::optional<MachineUser> owner) {
    QString error;
    std::optional<InstalledBuild> installed = InstallBuild(m_work->filePath(name), &error);
    if (!installed) {
        qWarning("%s", qPrintable(error));
        return std::nullopt;
    }
    if (owner && !GiveToUser(installed->prefix, *owner)) {
        qWarning("the install could not be given away");
        return std::nullopt;
    }
    m_appFolder = installed->appFolder;
    return installed;
}

void PerUserFilesTest::RunOnce(const InstalledBuild& installed, std::optional<MachineUser> user,
                               const QString& userWork, const QByteArray& p,
                               const QString& playFile) {
    QString error;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QVERIFY2(SetUpFreshUser(&environment, userWork, m_desktop->display(), &error),
             qPrintable(error));
    QVERIFY(ob::test::UseAlsaOnlySound(&environment, userWork, "type null"));
    environment.insert(QStringLiteral("USER"), QStringLiteral("tester"));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.remove(QStringLiteral("XDG_CACHE_HOME"));
    const QString score = userWork + QStringLiteral("/home/melody.obscore");
    QVERIFY(test::WriteBytes(score, ScoreWithP(p)));
    if (user) {
        QVERIFY(GiveToUser(userWork, *user));
    }
    m_userWork = userWork;
    m_app =
        StartProgram(installed.program, {score}, environment, userWork + QStringLiteral("/home"),
                     userWork + QStringLiteral("/app.log"), &error, user);
    QVERIFY2(m_app, qPrintable(error));
    const std::uint32_t window =
        WaitForOneWindow(*m_desktop, *m_app, kScoreCaption.toString(), kStartTimeoutMs);
    QVERIFY2(window != 0, "the score window did not appear");

    QVERIFY(m_desktop->ClickInClient(window, kScoreClientHeight, kConvertButton));
    const QByteArray header = "P" + p;
    QVERIFY2(WaitFor([&] { return ReadBytes(playFile).contains(header); }, kStepTimeoutMs),
             qPrintable(QStringLiteral("%1: %2").arg(playFile,
                                                     QString::fromLocal8Bit(ReadBytes(playFile)))));
    QVERIFY(ReadBytes(playFile).endsWith("\r\n"));

    // The close box is 終了, whose stop writes begin.ini.
    QVERIFY(m_desktop->SendDeleteWindow(window));
    QVERIFY2(WaitFor([&] { return m_app->state() == QProcess::NotRunning; }, kStepTimeoutMs),
             "the application did not end");
    QCOMPARE(m_app->exitCode(), 0);
}

void PerUserFilesTest::filesFollowWhoCanWriteTheFolder_data() {
    QTest::addColumn<std::optional<MachineUser>>("user");  // none: root, as the test runs
    QTest::addColumn<bool>("prefixGiven");  // the install belongs to the user who runs it
    QTest::addColumn<Place>("place");
    QTest::newRow("root, a prefix of root's")
        << std::optional<MachineUser>() << false << Place::BesideTheProgram;
    QTest::newRow("a user, a prefix of theirs")
        << std::optional<MachineUser>(kSecondUser) << true << Place::BesideTheProgram;
    QTest::newRow("a user, a system-wide install")
        << std::optional<MachineUser>(kNobody) << false << Place::UsersOwn;
}

void PerUserFilesTest::filesFollowWhoCanWriteTheFolder() {
    QFETCH(std::optional<MachineUser>, user);
    QFETCH(bool, prefixGiven);
    QFETCH(Place, place);
    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    const std::optional<InstalledBuild> installed =
        Install(row + QStringLiteral("-prefix"), prefixGiven ? user : std::nullopt);
    QVERIFY(installed);
    const QString userWork = m_work->filePath(row);
    const QString ownConfig = userWork + QStringLiteral("/home/.config/orfa-beginner");
    const QString ownRuntime = userWork + QStringLiteral("/runtime/orfa-beginner");
    const QString settingsFolder = place == Place::UsersOwn ? ownConfig : installed->appFolder;
    const QString playFolder = place == Place::UsersOwn ? ownRuntime : installed->appFolder;
    const QStringList before = Listing(installed->prefix);

    RunOnce(*installed, user, userWork, "150", playFolder + QStringLiteral("/tyoi.txt"));
    if (QTest::currentTestFailed()) {
        return;
    }
    const QList<QByteArray> lines =
        ReadBytes(settingsFolder + QStringLiteral("/begin.ini")).split('\n');
    QCOMPARE(lines.size(), 14);  // thirteen lines, each ended
    QCOMPARE(lines.at(0),
             QFile::encodeName(installed->appFolder + QStringLiteral("/ORFA.EXE")) + '\r');
    QCOMPARE(lines.at(1), QByteArray("150\r"));
    if (place == Place::UsersOwn) {
        // Nothing of the run in the install, and no file of the user's left there.
        QCOMPARE(Listing(installed->prefix), before);
        QVERIFY(!QFileInfo::exists(ownRuntime + QStringLiteral("/../tyoi.txt")));
    } else {
        QVERIFY(!QFileInfo::exists(ownConfig + QStringLiteral("/begin.ini")));
        QVERIFY(!QFileInfo::exists(ownRuntime + QStringLiteral("/tyoi.txt")));
    }
}

void PerUserFilesTest::twoUsersKeepTheirOwn() {
    const std::optional<InstalledBuild> installed =
        Install(QStringLiteral("shared-prefix"), std::nullopt);
    QVERIFY(installed);
    struct Run {
        MachineUser user;
        QString work;
        QByteArray p;
    };
    const Run runs[] = {{kNobody, m_work->filePath(QStringLiteral("first")), "150"},
                        {kSecondUser, m_work->filePath(QStringLiteral("second")), "90"}};
    for (const Run& run : runs) {
        RunOnce(*installed, run.user, run.work, run.p,
                run.work + QStringLiteral("/runtime/orfa-beginner/tyoi.txt"));
        if (QTest::currentTestFailed()) {
            return;
        }
        m_app.reset();
    }
    for (const Run& run : runs) {
        const QList<QByteArray> lines =
            ReadBytes(run.work + QStringLiteral("/home/.config/orfa-beginner/begin.ini"))
                .split('\n');
        QCOMPARE(lines.size(), 14);
        QCOMPARE(lines.at(1), run.p + '\r');
        QVERIFY(ReadBytes(run.work + QStringLiteral("/runtime/orfa-beginner/tyoi.txt"))
                    .contains("P" + run.p));
    }
    QVERIFY(!QFileInfo::exists(installed->appFolder + QStringLiteral("/begin.ini")));
    QVERIFY(!QFileInfo::exists(installed->appFolder + QStringLiteral("/tyoi.txt")));
}

}  // namespace ob::e2e

QTEST_GUILESS_MAIN(ob::e2e::PerUserFilesTest)
#include "tst_per_user_files.moc"
