// The lock a run holds on a file of its own: seen held by other processes for as
// long as it lives, never handed on to the programs it starts, and never taken
// through something strange at its place.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "common/file_lock.h"
#include "tests/support/processes.h"
#include "tests/support/strange_places.h"
#include "tests/support/test_files.h"

namespace ob {

using test::FreeForAnotherProcess;
using test::HoldLockElsewhere;

// Each test works on the one place path() names. A process can't judge its own lock from inside,
// as LockedElsewhere() leaves that lock out, so helpers bring in a second process to test or hold
// it.
class TestFileLock : public QObject {
    Q_OBJECT

  private slots:
    // Runs before each test and each data row. Replacing the directory deletes the old one with
    // its contents, so a link or pipe left by one row is not there for the next.
    void init() {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }

    void heldUntilItsEnd();
    void heldByAnotherProcess();
    void notHandedToStartedPrograms();
    void strangeThingsAtItsPlace_data();
    void strangeThingsAtItsPlace();

  private:
    QString path() const { return m_dir->filePath(QStringLiteral("run.lock")); }
    std::optional<QTemporaryDir> m_dir;
};

void TestFileLock::heldUntilItsEnd() {
    // Kept by pointer so that reset() can end the lock in the middle of the test.
    auto lock = std::make_unique<FileLock>(path());
    QVERIFY(lock->isHeld());
    // Permissions inside the mask are let through; one outside it leaves a rest and fails the
    // test.
    QCOMPARE(QFileInfo(path()).permissions() & ~QFile::Permissions(0x6600), QFile::Permissions());
    QVERIFY(!FreeForAnotherProcess(path()));
    // This process's own lock is not another's, and is never removed from under it.
    QVERIFY(!LockedElsewhere(path()));
    RemoveIfUnlocked(path());
    QVERIFY(QFileInfo::exists(path()));
    // Ending the lock also removes its file.
    lock.reset();
    QVERIFY(!QFileInfo::exists(path()));
}

void TestFileLock::heldByAnotherProcess() {
    std::unique_ptr<QProcess> holder = HoldLockElsewhere(path());
    QVERIFY2(holder, "no process holds the lock");
    QVERIFY(LockedElsewhere(path()));
    RemoveIfUnlocked(path());
    QVERIFY(QFileInfo::exists(path()));
    // kill() gives the holder no chance to clean up. The wait must come before the next question,
    // since the lock is surely free only once the process has ended.
    holder->kill();
    QVERIFY(holder->waitForFinished(30000));
    // Killed outright: the system let go of its lock.
    QVERIFY(!LockedElsewhere(path()));
    RemoveIfUnlocked(path());
    QVERIFY(!QFileInfo::exists(path()));
}

void TestFileLock::notHandedToStartedPrograms() {
    const FileLock lock(path());
    QVERIFY(lock.isHeld());
    QProcess child;
    // The shell lists what its own open descriptors point to, so an inherited lock file would show
    // up by its path. The final "listed" proves the listing ran to its end; without it, empty
    // output would pass.
    child.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("for f in /proc/$$/fd/*; do readlink \"$f\"; "
                                                      "done; echo listed")});
    QVERIFY(child.waitForFinished(30000));
    const QByteArray open = child.readAllStandardOutput();
    QVERIFY2(open.contains("listed"), open.constData());
    QVERIFY2(!open.contains(QFile::encodeName(path())), open.constData());
}

enum class Thing { Folder, LinkToFile, DanglingLink, Pipe };

void TestFileLock::strangeThingsAtItsPlace_data() {
    QTest::addColumn<Thing>("thing");
    QTest::newRow("a folder") << Thing::Folder;
    QTest::newRow("a link to a file") << Thing::LinkToFile;
    QTest::newRow("a dangling link") << Thing::DanglingLink;
    QTest::newRow("a named pipe") << Thing::Pipe;
}

// Not taken, not waited on, and left as it is.
void TestFileLock::strangeThingsAtItsPlace() {
    QFETCH(Thing, thing);
    const QString target = m_dir->filePath(QStringLiteral("target"));
    // Declared outside the switch so that the pipe object outlives the checks below.
    std::optional<test::NamedPipe> pipe;
    switch (thing) {
        case Thing::Folder:
            QVERIFY(QDir().mkdir(path()));
            break;
        case Thing::LinkToFile:
            QVERIFY(test::WriteBytes(target, "kept"));
            QVERIFY(QFile::link(target, path()));
            break;
        case Thing::DanglingLink:
            QVERIFY(QFile::link(target, path()));
            break;
        case Thing::Pipe:
            pipe.emplace(path(), false);
            QVERIFY(pipe->made());
            break;
    }
    {
        // The inner block ends the lock before the checks that follow, so they also cover what its
        // destructor does.
        const FileLock lock(path());
        QVERIFY(!lock.isHeld());
        QVERIFY(!LockedElsewhere(path()));
        RemoveIfUnlocked(path());
    }
    // exists() follows links and is false for a dangling one, hence the second question.
    QVERIFY(QFileInfo(path()).exists() || QFileInfo(path()).isSymLink());
    if (thing == Thing::LinkToFile) {
        QCOMPARE(test::ReadBytes(target), QByteArray("kept"));
    }
    // Opening the link with leave to create a file would have made its target.
    if (thing == Thing::DanglingLink) {
        QVERIFY(!QFileInfo::exists(target));
    }
}

}  // namespace ob

QTEST_GUILESS_MAIN(ob::TestFileLock)
#include "tst_file_lock.moc"
