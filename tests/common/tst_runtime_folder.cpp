/*
 * Checks ob::PrivateRuntimeFolder against real folders: the result must belong to the effective
 * user with mode 0700, inside XDG_RUNTIME_DIR when that is fit and otherwise directly under
 * TMPDIR. The table-driven test builds a scene in a QTemporaryDir, points both variables at it
 * through ScopedEnvironment and then inspects what is on disk. The second test follows the choice
 * over several calls while folders come and go. A scene has to be complete before the function is
 * called, and the rows that involve another user need the right to chown.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "common/runtime_folder.h"
#include "tests/support/scoped_environment.h"

namespace {

using ob::test::ScopedEnvironment;

// Another user of the machine: the tests run as root, who may give files away.
constexpr uid_t kOtherUser = 4001;

// What XDG_RUNTIME_DIR holds. Good is the one value the table expects to be used; each other value
// spoils a single property: being set, absolute, a folder, private, not a link, or the user's own.
enum class Runtime { Unset, Relative, Good, File, GroupWritable, OtherWritable, Link, OtherUsers };
enum class Planted {
    Nothing,
    OtherUsersFolder,   // a folder of this user's name, made by someone else
    WritableFolder,     // this user's, but others can write it
    LinkToOwnFolder,    // a link of this user's name to a folder of theirs
    OwnSubfolderTaken,  // XDG_RUNTIME_DIR/orfa-beginner belongs to someone else
};

// For effective user 1 this gives "orfa-beginner-1.". The closing dot matters: without it the
// prefix of user 1 would also match the folders of user 10.
QByteArray OwnPrefix() {
    return "orfa-beginner-" + QByteArray::number(qulonglong(::geteuid())) + '.';
}

// lstat does not follow links, so a link to a folder is reported as a link and fails S_ISDIR. A
// path that cannot be read gives 0, which fails it too.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

uid_t OwnerOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

}  // namespace

// QTest keeps table values in QVariants, so both enums must be metatypes before addColumn and
// QFETCH use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Runtime)
Q_DECLARE_METATYPE(Planted)

class TestRuntimeFolder : public QObject {
    Q_OBJECT

  private slots:
    void privateFolderOfTheUser_data();
    void privateFolderOfTheUser();
    void foundAgainAndMadeAnewWhenRemoved();
};

void TestRuntimeFolder::privateFolderOfTheUser_data() {
    QTest::addColumn<Runtime>("runtime");
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<bool>("inRuntime");  // else under the temporary folder
    QTest::newRow("runtime folder") << Runtime::Good << Planted::Nothing << true;
    QTest::newRow("unset") << Runtime::Unset << Planted::Nothing << false;
    QTest::newRow("relative") << Runtime::Relative << Planted::Nothing << false;
    QTest::newRow("a file") << Runtime::File << Planted::Nothing << false;
    QTest::newRow("group can write it") << Runtime::GroupWritable << Planted::Nothing << false;
    QTest::newRow("anyone can write it") << Runtime::OtherWritable << Planted::Nothing << false;
    QTest::newRow("a link to a folder") << Runtime::Link << Planted::Nothing << false;
    QTest::newRow("another user's") << Runtime::OtherUsers << Planted::Nothing << false;
    // The runtime folder itself is fit here and only the subfolder in it is not. That has to lead
    // to the temporary folder, not to an error.
    QTest::newRow("its subfolder another user's")
        << Runtime::Good << Planted::OwnSubfolderTaken << false;
    QTest::newRow("unset, a folder planted by another user")
        << Runtime::Unset << Planted::OtherUsersFolder << false;
    QTest::newRow("unset, a folder of ours others can write")
        << Runtime::Unset << Planted::WritableFolder << false;
    QTest::newRow("unset, a link planted under our name")
        << Runtime::Unset << Planted::LinkToOwnFolder << false;
}

void TestRuntimeFolder::privateFolderOfTheUser() {
    QFETCH(Runtime, runtime);
    QFETCH(Planted, planted);
    QFETCH(bool, inRuntime);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString temp = dir.filePath("tmp");
    const QString run = dir.filePath("run");
    const QString elsewhere = dir.filePath("elsewhere");
    const QString current = dir.filePath("current");
    for (const QString& folder : {temp, run, elsewhere, current}) {
        QVERIFY(QDir().mkpath(folder));
        // mkpath leaves the mode to the umask. Setting 0700 makes each case start from a private
        // folder, so that only the change made below can render it unfit.
        QVERIFY(
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // The temporary folder is everyone's, as /tmp is.
    QCOMPARE(::chmod(QFile::encodeName(temp).constData(), 01777), 0);

    QByteArray runtimeValue = QFile::encodeName(run);
    switch (runtime) {
        case Runtime::Unset:
            runtimeValue.clear();
            break;
        // Taken from the current folder this would be current/run, which does not exist. The check
        // below that `current` stays empty would notice if it were made.
        case Runtime::Relative:
            runtimeValue = "run";
            break;
        case Runtime::Good:
            break;
        case Runtime::File:
            QVERIFY(QDir(run).removeRecursively());
            QVERIFY(QFile(run).open(QIODevice::WriteOnly));
            break;
        case Runtime::GroupWritable:
            // 0770 lets the group write while others have nothing; 0703 below is the reverse. Each
            // row thus tests one set of permission bits alone.
            QCOMPARE(::chmod(runtimeValue.constData(), 0770), 0);
            break;
        case Runtime::OtherWritable:
            QCOMPARE(::chmod(runtimeValue.constData(), 0703), 0);
            break;
        case Runtime::Link:
            // The link leads to `run`, which is fit in itself, so being a link is the only reason
            // left to refuse it.
            runtimeValue = QFile::encodeName(dir.filePath("link"));
            QVERIFY(QFile::link(run, dir.filePath("link")));
            break;
        case Runtime::OtherUsers:
            QCOMPARE(::chown(runtimeValue.constData(), kOtherUser, kOtherUser), 0);
            break;
    }
    // The planted entry carries the prefix that the function's own folders have, so a lookup by
    // name comes across it.
    const QString plantedPath = temp + u'/' + QString::fromLatin1(OwnPrefix()) + "AAAAAA";
    switch (planted) {
        case Planted::Nothing:
            break;
        case Planted::OtherUsersFolder:
            QCOMPARE(::mkdir(QFile::encodeName(plantedPath).constData(), 0700), 0);
            QCOMPARE(::chown(QFile::encodeName(plantedPath).constData(), kOtherUser, kOtherUser),
                     0);
            break;
        case Planted::WritableFolder:
            QCOMPARE(::mkdir(QFile::encodeName(plantedPath).constData(), 0700), 0);
            // The umask cuts down the mode given to mkdir but not the one given to chmod, so 0777
            // is set in a second step.
            QCOMPARE(::chmod(QFile::encodeName(plantedPath).constData(), 0777), 0);
            break;
        case Planted::LinkToOwnFolder:
            // The link's target is this user's and private. Checks that followed the link would
            // accept it.
            QVERIFY(QFile::link(elsewhere, plantedPath));
            break;
        case Planted::OwnSubfolderTaken:
            QCOMPARE(::mkdir(QFile::encodeName(run + "/orfa-beginner").constData(), 0700), 0);
            QCOMPARE(::chown(QFile::encodeName(run + "/orfa-beginner").constData(), kOtherUser,
                             kOtherUser),
                     0);
            break;
    }

    ScopedEnvironment environment;
    // An empty array becomes nullopt, so the Unset row passes no value at all instead of an empty
    // one.
    environment.Set("XDG_RUNTIME_DIR", runtimeValue.isEmpty()
                                           ? std::nullopt
                                           : std::optional<QByteArray>(runtimeValue));
    environment.Set("TMPDIR", QFile::encodeName(temp));
    QVERIFY(environment.SetCurrentFolder(current));

    QString error;
    const QString folder = ob::PrivateRuntimeFolder(&error);
    QVERIFY2(!folder.isEmpty(), qPrintable(error));
    if (inRuntime) {
        QCOMPARE(folder, run + "/orfa-beginner");
    } else {
        QCOMPARE(QFileInfo(folder).path(), temp);
        QVERIFY(QFileInfo(folder).fileName().startsWith(QString::fromLatin1(OwnPrefix())));
        QVERIFY(folder != plantedPath);
    }
    QVERIFY(S_ISDIR(ModeOf(folder)));
    // The mask drops the file type and the special bits: 040755 would give 0755 and fail.
    QCOMPARE(ModeOf(folder) & 0777, mode_t(0700));
    QCOMPARE(OwnerOf(folder), ::geteuid());
    // Nothing is made in the current folder, nor in a folder that was refused.
    QVERIFY(QDir(current).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System));
    QVERIFY(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                    QDir::System));
    // With Good the subfolder may rightly exist, as the result or as the planted one. With File
    // there is no folder left to look into.
    if (runtime != Runtime::Good && runtime != Runtime::File) {
        QVERIFY(!QFileInfo::exists(run + "/orfa-beginner"));
    }
    // Files can be made there, and the same folder is found again.
    QVERIFY(QFile(folder + "/tyoi.txt").open(QIODevice::WriteOnly));
    QCOMPARE(ob::PrivateRuntimeFolder(), folder);
}

void TestRuntimeFolder::foundAgainAndMadeAnewWhenRemoved() {
    QTemporaryDir dir;
    ScopedEnvironment environment;
    // Without a runtime folder each call below has to choose among the entries of TMPDIR, which
    // holds nothing at first.
    environment.Set("XDG_RUNTIME_DIR", std::nullopt);
    environment.Set("TMPDIR", QFile::encodeName(dir.path()));

    const QString first = ob::PrivateRuntimeFolder();
    QVERIFY(!first.isEmpty());
    // Another process of the same user finds it by its name, not from memory: a
    // second folder of ours that sorts after it changes nothing.
    const QString later = dir.filePath(QString::fromLatin1(OwnPrefix()) + "zzzzzz");
    // Mode 0700 and the user's own name prefix make this folder as acceptable as the first, which
    // the step after the removal depends on.
    QCOMPARE(::mkdir(QFile::encodeName(later).constData(), 0700), 0);
    QCOMPARE(ob::PrivateRuntimeFolder(), first);

    // A cleaner of the temporary folder took it: the next use settles on what is there.
    QVERIFY(QDir(first).removeRecursively());
    // The test made this folder, not the function, so being chosen shows that an existing fit
    // folder is adopted.
    QCOMPARE(ob::PrivateRuntimeFolder(), later);
    QVERIFY(QDir(later).removeRecursively());
    const QString made = ob::PrivateRuntimeFolder();
    QVERIFY(!made.isEmpty());
    // The rest of the new name is not fixed, so only its kind and its parent are compared.
    QVERIFY(QFileInfo(made).isDir());
    QCOMPARE(QFileInfo(made).path(), dir.path());
}

QTEST_GUILESS_MAIN(TestRuntimeFolder)
#include "tst_runtime_folder.moc"
