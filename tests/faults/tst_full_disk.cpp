/*
 * Runs the program's writers of documents, settings and play files on a tiny tmpfs that has too
 * little room for the new content. The test functions share one mounted disk: each writes a good
 * file first, makes room scarce, expects the next write to fail, then compares the bytes and the
 * folder listing with what was there. The disk is emptied after each function or data row, so none
 * inherits another's files. Where mounting is not permitted, the whole run is skipped.
 */
#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/ansi_text_file.h"
#include "playback/play_file.h"
#include "score/score_grid.h"
#include "settings/module1.h"
#include "tests/support/settings_host.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_files.h"

namespace ob {

using test::FakeSettingsHost;
using test::ReadBytes;

namespace {

// Not passed to SmallDisk: initTestCase checks that the mounted disk has this size, and the sizes
// in documentSave_data are chosen around it.
constexpr qint64 kDiskBytes = 64 * 1024;

using test::SmallDisk;

// Lines of about `bytes` CP932 bytes, Japanese among them.
QStringList TextOfSize(qsizetype bytes) {
    QStringList lines;
    qsizetype size = 0;
    // Stops at the first line that reaches `bytes`, so the result can be slightly larger: 2000
    // gives 92 lines, 2014 bytes. Zero gives an empty list.
    for (int i = 0; size < bytes; ++i) {
        const QString line = QStringLiteral("┃d4r4m4f4 ドレミ %1").arg(i);
        // The 2 stands for the CR LF that ends each line in the file.
        size += EncodeAnsi(line).bytes.size() + 2;
        lines.append(line);
    }
    return lines;
}

// Searched for within the error, which may say more, such as the file's name.
const QString kDiskFullReason = QStringLiteral("ディスクの空き容量が足りない");

}  // namespace

// Saves onto a full disk fail with a reason the user can read, and leave the
// file that was there byte for byte.
class TestFullDisk : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void documentSave_data();
    void documentSave();
    void saveSucceedsOnceThereIsRoom();
    void settingsSave();
    void playFileWrites();

  private:
    QString disk() const { return m_disk->folder(); }
    // Hidden files count too, so a leftover temporary file shows up whatever its name. QDir sorts
    // by name, which lets the tests compare whole lists.
    QStringList files() const { return QDir(disk()).entryList(QDir::Files | QDir::Hidden); }

    // Declared before m_disk and so destroyed after it: the mount point lies inside this folder.
    QTemporaryDir m_dir;
    std::unique_ptr<SmallDisk> m_disk;
};

void TestFullDisk::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_disk = std::make_unique<SmallDisk>(m_dir.filePath(QStringLiteral("disk")));
    // A skip in initTestCase skips all the test functions.
    if (!m_disk->mounted()) {
        QSKIP(qPrintable(QStringLiteral("mounting a %1-byte tmpfs is not permitted here (%2); the "
                                        "full-disk cases need root or CAP_SYS_ADMIN")
                             .arg(kDiskBytes)
                             .arg(m_disk->error())));
    }
    QCOMPARE(QStorageInfo(disk()).bytesTotal(), kDiskBytes);
}

// Runs even when a test stopped early at a failed check, so a leftover filler cannot starve the
// next one.
void TestFullDisk::cleanup() {
    if (m_disk && m_disk->mounted()) {
        for (const QString& name : files()) {
            QFile::remove(disk() + u'/' + name);
        }
    }
}

void TestFullDisk::cleanupTestCase() {
    if (m_disk) {
        QVERIFY(m_disk->unmount());
    }
}

void TestFullDisk::documentSave_data() {
    QTest::addColumn<qsizetype>("oldBytes");
    QTest::addColumn<qsizetype>("newBytes");
    // Whether a filler file takes the remaining room before the second save.
    QTest::addColumn<bool>("fill");

    // 100,000 bytes exceed the 65,536 of the disk; in the next row 30,000 would fit alone, but not
    // beside the old 40,000.
    QTest::newRow("new text larger than the disk")
        << qsizetype{2000} << qsizetype{100'000} << false;
    // The new file is written beside the old one and replaces it only when whole.
    QTest::newRow("room for the new text only in place of the old")
        << qsizetype{40'000} << qsizetype{30'000} << false;
    // Both texts would fit together, so only the filler makes this save fail.
    QTest::newRow("disk full to the last byte") << qsizetype{2000} << qsizetype{3000} << true;
}

void TestFullDisk::documentSave() {
    QFETCH(qsizetype, oldBytes);
    QFETCH(qsizetype, newBytes);
    QFETCH(bool, fill);

    const QString path = disk() + QStringLiteral("/曲.mus");
    QVERIFY(WriteAnsiLines(path, TextOfSize(oldBytes)).ok());
    const QByteArray old = ReadBytes(path);
    if (fill) {
        QVERIFY(m_disk->Fill(disk() + QStringLiteral("/filler")));
    }
    // Taken after the filler is written, so any extra name later comes from the failed save.
    const QStringList before = files();

    const FileResult saved = WriteAnsiLines(path, TextOfSize(newBytes));
    QVERIFY(!saved.ok());
    QVERIFY2(saved.error.contains(kDiskFullReason), qPrintable(saved.error));
    QVERIFY2(saved.error.contains(QStringLiteral("曲.mus")), qPrintable(saved.error));
    QCOMPARE(ReadBytes(path), old);
    QCOMPARE(files(), before);
}

void TestFullDisk::saveSucceedsOnceThereIsRoom() {
    const QString path = disk() + QStringLiteral("/song.txt");
    QVERIFY(WriteAnsiLines(path, {QStringLiteral("old")}).ok());
    QVERIFY(m_disk->Fill(disk() + QStringLiteral("/filler")));
    // Fits easily beside the old file once the filler is gone.
    const QStringList text = TextOfSize(10'000);
    QVERIFY(!WriteAnsiLines(path, text).ok());
    QCOMPARE(ReadBytes(path), QByteArray("old\r\n"));

    QVERIFY(QFile::remove(disk() + QStringLiteral("/filler")));
    QVERIFY(WriteAnsiLines(path, text).ok());
    QCOMPARE(ReadBytes(path), EncodeAnsiLines(text).bytes);
    QCOMPARE(files(), QStringList{QStringLiteral("song.txt")});
}

void TestFullDisk::settingsSave() {
    Module1 settings;
    FakeSettingsHost host;
    settings.PlayerPath = QStringLiteral("/opt/ob/ORFA.EXE");
    settings.EditorFontSize = QStringLiteral("14");
    host.PValue = QStringLiteral("96");
    host.Phrases[0] = QStringLiteral("[d4m4s4]4");
    QVERIFY(SaveSettings(settings, host, disk()).ok());
    const QString path = disk() + QStringLiteral("/begin.ini");
    const QByteArray old = ReadBytes(path);
    QVERIFY(m_disk->Fill(disk() + QStringLiteral("/filler")));

    // Each phrase grows to 350 characters, so the new settings need more room than the old.
    for (QString& phrase : host.Phrases) {
        phrase = QStringLiteral("ドレミファソ┃").repeated(50);
    }
    host.PValue = QStringLiteral("150");
    const FileResult saved = SaveSettings(settings, host, disk());
    QVERIFY(!saved.ok());
    QVERIFY2(saved.error.contains(kDiskFullReason), qPrintable(saved.error));
    QCOMPARE(ReadBytes(path), old);
    QCOMPARE(files(), QStringList({QStringLiteral("begin.ini"), QStringLiteral("filler")}));

    // Fresh objects, so the values can come only from the file: 96, not the 150 of the failed
    // save.
    Module1 loaded;
    FakeSettingsHost loadedHost;
    LoadSettings(loaded, loadedHost, disk(), QString());
    QCOMPARE(loadedHost.PValue, QStringLiteral("96"));
    QCOMPARE(loadedHost.Phrases[0], QStringLiteral("[d4m4s4]4"));
}

void TestFullDisk::playFileWrites() {
    ScoreGrid grid;
    QVERIFY(WritePlayFile(grid, QStringLiteral("96"), QStringLiteral("┃d4r4┃"), disk()).ok());
    const QString path = disk() + QStringLiteral("/tyoi.txt");
    const QByteArray old = ReadBytes(path);
    QVERIFY(m_disk->Fill(disk() + QStringLiteral("/filler")));

    const QString mml = QStringLiteral("┃d4r4m4f4").repeated(400);
    const FileResult written = WritePlayFile(grid, QStringLiteral("120"), mml, disk());
    QVERIFY(!written.ok());
    QVERIFY2(written.error.contains(kDiskFullReason), qPrintable(written.error));
    QCOMPARE(ReadBytes(path), old);

    // The monitor's write is checked against the same tyoi.txt, which must still hold the first
    // write.
    const FileResult monitor = WriteMonitorPlayFile(mml + u'\n' + mml, disk());
    QVERIFY(!monitor.ok());
    QVERIFY2(monitor.error.contains(kDiskFullReason), qPrintable(monitor.error));
    QCOMPARE(ReadBytes(path), old);
    QCOMPARE(files(), QStringList({QStringLiteral("filler"), QStringLiteral("tyoi.txt")}));
}

}  // namespace ob

QTEST_GUILESS_MAIN(ob::TestFullDisk)
#include "tst_full_disk.moc"
