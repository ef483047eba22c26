// Executable paths that give no application folder, and some odd ones that do.
// Without a folder the application ends before it reads or writes anything;
// with the folder "" it would have put its files in the file-system root.

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <climits>

#include "common/app_folder.h"
#include "tests/support/test_files.h"

namespace ob {

class AppFolderTest final : public QObject {
    Q_OBJECT

  private slots:
    void folderOfExecutable_data();
    void folderOfExecutable();

  private:
    QTemporaryDir m_dir;
};

void AppFolderTest::folderOfExecutable_data() {
    QTest::addColumn<QString>("executable");  // made as a file when `found` is true
    QTest::addColumn<bool>("found");

    QTest::newRow("empty: the system could not name it") << QString() << false;
    QTest::newRow("a bare name") << QStringLiteral("orfa-beginner") << false;
    QTest::newRow("relative") << QStringLiteral("./app/orfa-beginner") << false;
    QTest::newRow("no such file") << m_dir.filePath(QStringLiteral("gone/orfa-beginner")) << false;
    QTest::newRow("a folder") << m_dir.path() << false;
    const QString deep = QStringLiteral("/d").repeated(PATH_MAX / 2 + 1);
    QTest::newRow("longer than PATH_MAX") << deep + QStringLiteral("/orfa-beginner") << false;
    QTest::newRow("no room under PATH_MAX for the folder's files")
        << QStringLiteral("/").repeated(2) + QStringLiteral("x").repeated(PATH_MAX - 40) +
               QStringLiteral("/orfa-beginner")
        << false;
    QTest::newRow("plain") << m_dir.filePath(QStringLiteral("plain/orfa-beginner")) << true;
    QTest::newRow("a character CP932 lacks")
        << m_dir.filePath(QString::fromUtf8("café/app/orfa-beginner")) << true;
    QTest::newRow("a line feed") << m_dir.filePath(QStringLiteral("a\nb/orfa-beginner")) << true;
}

void AppFolderTest::folderOfExecutable() {
    QFETCH(QString, executable);
    QFETCH(bool, found);
    QVERIFY(m_dir.isValid());
    if (found) {
        QVERIFY(QDir().mkpath(QFileInfo(executable).path()));
        QVERIFY(test::WriteBytes(executable, "#!/bin/sh\n"));
    }
    const QString folder = ApplicationFolderOf(executable);
    QCOMPARE(folder, found ? QFileInfo(executable).path() : QString());
}

}  // namespace ob

QTEST_APPLESS_MAIN(ob::AppFolderTest)
#include "tst_app_folder.moc"
