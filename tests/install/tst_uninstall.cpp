// scripts/uninstall.sh on manifests of its own making and on this build's own
// install: every listed file goes, the last line too; nothing outside the
// install's prefix is touched, however a line tries to lead there.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/test_files.h"

namespace {

// A file with its folders.
bool Put(const QString& path, const QByteArray& bytes) {
    return QDir().mkpath(QFileInfo(path).path()) && ob::test::WriteBytes(path, bytes);
}

struct ScriptRun {
    int status = -1;
    QString output;
};

ScriptRun Uninstall(const QString& build) {
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(OB_SOURCE_DIR "/scripts/uninstall.sh"), {build});
    if (!script.waitForFinished(60000) || script.exitStatus() != QProcess::NormalExit) {
        return {};
    }
    return {script.exitCode(), QString::fromLocal8Bit(script.readAll())};
}

// The files and links under `folder`, relative to it; folders are left out.
QStringList FilesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isDir() || it.fileInfo().isSymLink()) {
            files << QDir(folder).relativeFilePath(path);
        }
    }
    files.sort();
    return files;
}

}  // namespace

class TestUninstall : public QObject {
    Q_OBJECT

  private slots:
    void removesWhatTheManifestListsInsideThePrefix_data();
    void removesWhatTheManifestListsInsideThePrefix();
    void refusesAnUnknownInstall_data();
    void refusesAnUnknownInstall();
    void thisBuildsInstallRemovedWhole_data();
    void thisBuildsInstallRemovedWhole();
};

// Paths are written with "P" for the prefix, "S" for the prefix under DESTDIR and
// "W" for the work folder that holds both.
void TestUninstall::removesWhatTheManifestListsInsideThePrefix_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("lastLineEnded");
    QTest::addColumn<bool>("underDestdir");
    QTest::addColumn<QStringList>("left");  // every file and link under W afterwards
    QTest::addColumn<int>("status");
    const QStringList installed = {"P/bin/orfa-beginner", "P/lib/orfa-beginner/orfa-beginner",
                                   "P/lib/orfa-beginner/onpu/1.bmp"};
    // Beside the install: the user's settings, a link the install did not list,
    // and files of others.
    const QStringList others = {"W/outside/keep.txt", "W/prefix-other/keep.txt",
                                "P/lib/orfa-beginner/begin.ini", "P/lib/out"};
    QTest::newRow("the last line without a newline") << installed << false << false << others << 0;
    QTest::newRow("every line ended") << installed << true << false << others << 0;
    QTest::newRow("a path outside the prefix")
        << installed + QStringList{"W/outside/keep.txt"} << false << false << others << 1;
    QTest::newRow("a prefix that only begins the same")
        << installed + QStringList{"W/prefix-other/keep.txt"} << false << false << others << 1;
    QTest::newRow("a line that climbs out")
        << QStringList{"P/../outside/keep.txt"} + installed << false << false << others << 1;
    QTest::newRow("a link in the prefix that leads out")
        << installed + QStringList{"P/lib/out/keep.txt"} << false << false << others << 1;
    QTest::newRow("a relative line")
        << installed + QStringList{"outside/keep.txt"} << false << false << others << 1;
    QTest::newRow("the prefix itself")
        << installed + QStringList{"P"} << false << false << others << 1;
    QTest::newRow("blank lines") << QStringList{"",
                                                "P/lib/orfa-beginner/onpu/1.bmp",
                                                "",
                                                "P/bin/orfa-beginner",
                                                "P/lib/orfa-beginner/orfa-beginner",
                                                ""}
                                 << false << false << others << 0;
    // The same files also lie where the install would have gone without DESTDIR:
    // those are another install's and stay.
    QTest::newRow("under DESTDIR")
        << installed << false << true
        << others + installed + QStringList{"S/lib/orfa-beginner/begin.ini", "S/lib/out"} << 0;
}

void TestUninstall::removesWhatTheManifestListsInsideThePrefix() {
    QFETCH(QStringList, lines);
    QFETCH(bool, lastLineEnded);
    QFETCH(bool, underDestdir);
    QFETCH(QStringList, left);
    QFETCH(int, status);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString work = dir.filePath("work");
    const QString prefix = work + "/prefix";
    const QString stage = work + "/stage";
    QVERIFY(QDir().mkpath(dir.filePath("build")));
    const auto expand = [&](const QString& path) {
        if (path.startsWith(u'P')) {
            return prefix + path.mid(1);
        }
        if (path.startsWith(u'S')) {
            return stage + prefix + path.mid(1);
        }
        if (path.startsWith(u'W')) {
            return work + path.mid(1);
        }
        return path;
    };

    // An install as CMake lays it out, and files that are not its own.
    const auto lay = [&](const QString& root) {
        QVERIFY(Put(root + "/lib/orfa-beginner/orfa-beginner", "program"));
        QVERIFY(Put(root + "/lib/orfa-beginner/onpu/1.bmp", "BM"));
        QVERIFY(Put(root + "/lib/orfa-beginner/begin.ini", "settings"));
        QVERIFY(QDir().mkpath(root + "/bin"));
        QVERIFY(QFile::link("../lib/orfa-beginner/orfa-beginner", root + "/bin/orfa-beginner"));
        QVERIFY(QFile::link(work + "/outside", root + "/lib/out"));
    };
    lay(prefix);
    if (underDestdir) {
        lay(stage + prefix);
    }
    QVERIFY(Put(work + "/outside/keep.txt", "someone else's"));
    QVERIFY(Put(work + "/prefix-other/keep.txt", "someone else's"));

    QByteArray manifest;
    for (const QString& line : lines) {
        manifest += QFile::encodeName(expand(line)) + '\n';
    }
    if (!lastLineEnded) {
        manifest.chop(1);
    }
    QVERIFY(Put(dir.filePath("build/install_manifest.txt"), manifest));
    QVERIFY(Put(dir.filePath("build/install_prefix.txt"),
                QFile::encodeName(prefix) + '\n' +
                    (underDestdir ? QFile::encodeName(stage) : QByteArray()) + '\n'));

    const ScriptRun run = Uninstall(dir.filePath("build"));
    QVERIFY2(run.status == status, qPrintable(run.output));
    QStringList expected;
    for (const QString& file : left) {
        expected << QDir(work).relativeFilePath(expand(file));
    }
    expected.sort();
    QCOMPARE(FilesUnder(work), expected);
    // The application folder stays while the user's settings are in it; its
    // emptied picture folder goes.
    const QString root = underDestdir ? stage + prefix : prefix;
    QVERIFY(QFileInfo(root + "/lib/orfa-beginner").isDir());
    QVERIFY(!QFileInfo::exists(root + "/lib/orfa-beginner/onpu"));
}

void TestUninstall::refusesAnUnknownInstall_data() {
    QTest::addColumn<QByteArray>("prefixFile");  // empty: none at all
    QTest::newRow("no prefix file") << QByteArray();
    QTest::newRow("an empty prefix") << QByteArray("\n\n");
    QTest::newRow("a relative prefix") << QByteArray("usr/local\n\n");
    QTest::newRow("the root folder") << QByteArray("/\n\n");
    QTest::newRow("the root folder, spelled long") << QByteArray("/usr/..\n\n");
}

// Without a prefix it can trust, the script removes nothing at all.
void TestUninstall::refusesAnUnknownInstall() {
    QFETCH(QByteArray, prefixFile);
    QTemporaryDir dir;
    const QString file = dir.filePath("victim/keep.txt");
    QVERIFY(Put(file, "keep"));
    QVERIFY(Put(dir.filePath("build/install_manifest.txt"), QFile::encodeName(file)));
    if (!prefixFile.isEmpty()) {
        QVERIFY(Put(dir.filePath("build/install_prefix.txt"), prefixFile));
    }
    const ScriptRun run = Uninstall(dir.filePath("build"));
    QVERIFY2(run.status != 0, qPrintable(run.output));
    QVERIFY(!run.output.isEmpty());
    QVERIFY(QFile::exists(file));
}

void TestUninstall::thisBuildsInstallRemovedWhole_data() {
    QTest::addColumn<bool>("underDestdir");
    QTest::newRow("into a prefix") << false;
    QTest::newRow("into a prefix under DESTDIR") << true;
}

// `cmake --install` of this build, then the script: no file of the install is left,
// the command's link included, nor the application folder.
void TestUninstall::thisBuildsInstallRemovedWhole() {
    QFETCH(bool, underDestdir);
    QTemporaryDir dir;
    const QString stage = dir.filePath("stage");
    const QString prefix =
        underDestdir ? QStringLiteral("/opt/orfa-test-prefix") : dir.filePath("prefix");
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (underDestdir) {
        environment.insert(QStringLiteral("DESTDIR"), stage);
    } else {
        environment.remove(QStringLiteral("DESTDIR"));
    }
    install.setProcessEnvironment(environment);
    install.start(QStringLiteral(OB_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(OB_BUILD_DIR),
                   QStringLiteral("--prefix"), prefix});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    const QString root = underDestdir ? stage + prefix : prefix;
    QVERIFY(QFileInfo(root + "/bin/orfa-beginner").isSymLink());
    QVERIFY(QFile::exists(root + "/lib/orfa-beginner/ORFA.EXE") ||
            QFile::exists(root + "/lib/orfa-beginner/orfa-beginner"));

    const ScriptRun run = Uninstall(QStringLiteral(OB_BUILD_DIR));
    QVERIFY2(run.status == 0, qPrintable(run.output));
    QCOMPARE(FilesUnder(underDestdir ? stage : prefix), QStringList());
    QVERIFY(!QFileInfo::exists(root + "/lib/orfa-beginner"));
    QVERIFY(!QFileInfo::exists(prefix + "/lib/orfa-beginner") || !underDestdir);
}

QTEST_GUILESS_MAIN(TestUninstall)
#include "tst_uninstall.moc"
