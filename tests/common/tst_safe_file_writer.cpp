/*
 * Exercises WriteFileSafely and SafeFileWriter on real files, comparing the target's bytes and the
 * folder's listing around each attempt. Failures to write are tried one-shot and streaming, and
 * Write() leads both through the same checks. A stream runs from the constructor through Append
 * and Overwrite to Commit, and the target must not change before Commit. init() gives each data
 * row its own temporary folder, so nothing left by one row reaches the next. The full-disk rows,
 * and the read-only ones when run by root, need a mount and are skipped where that is refused.
 */
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "common/safe_file_writer.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_files.h"

namespace ob {

using test::ReadBytes;
using test::WriteBytes;

namespace {

enum class Mode { OneShot, Streaming };
enum class Target { FolderInPlace, MissingFolder, FileAsFolder, ReadOnlyFolder };

// The line end is CR LF, so a translation of line ends would show up as changed bytes.
const QByteArray kOld = "old content\r\n";

// `bytes` written the chosen way; the streaming writer gets them in blocks of
// `block` bytes.
FileResult Write(Mode mode, const QString& path, const QByteArray& bytes, qsizetype block) {
    // `block` plays no part here, so one-shot rows may pass 0. For streaming it must be positive,
    // or the loop below would not advance.
    if (mode == Mode::OneShot) {
        return WriteFileSafely(path, bytes);
    }
    SafeFileWriter writer(path);
    // mid() cuts the last block short: 100'000 bytes in blocks of 4096 make 24 full blocks and one
    // of 1696.
    for (qsizetype at = 0; at < bytes.size(); at += block) {
        // The result is left unread on purpose of the check: a block that failed has to come out
        // as an error from Commit.
        writer.Append(bytes.mid(at, block));
    }
    return writer.Commit();
}

// The letters repeat every 26 bytes, which does not divide 4096: a lost block would shift the rest
// by 14 letters and show in a comparison.
QByteArray Pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = char('a' + i % 26);
    }
    return bytes;
}

// Hidden files are listed so that a leftover temporary file with a dot name is found. Subfolders
// are not listed, and a missing folder gives an empty list. QDir sorts by name, so two listings
// can be compared directly.
QStringList Files(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

// The one way the system replaces a file: whole or not at all, with a reason.
class TestSafeFileWriter : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void unwritableTarget_data();
    void unwritableTarget();
    void fullDisk_data();
    void fullDisk();
    void streamingReplacesTheFile();
    void droppedOrCancelledStreamKeepsTheOldFile_data();
    void droppedOrCancelledStreamKeepsTheOldFile();
    void overwriteOutsideTheWrittenBytesFails_data();
    void overwriteOutsideTheWrittenBytesFails();

  private:
    // Held by pointer so that init() can replace it; the replaced QTemporaryDir deletes its
    // folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QTest runs this before each row of each test, not once for the class.
void TestSafeFileWriter::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSafeFileWriter::unwritableTarget_data() {
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<Target>("target");
    QTest::addColumn<QString>("reason");  // %1 is the target, or its folder where that is missing
    const QString folderInPlace =
        QStringLiteral("「%1」は同じ名前のフォルダーがあるため、書き込めません。");
    const QString noFolder = QStringLiteral("保存先のフォルダー「%1」がありません。");
    const QString noPermission = QStringLiteral("「%1」に書き込む権限がありません。");
    // Both modes get the same four obstacles and the same texts, so an error may not depend on the
    // way of writing.
    for (const Mode mode : {Mode::OneShot, Mode::Streaming}) {
        const char* name = mode == Mode::OneShot ? "one-shot" : "streaming";
        QTest::addRow("%s: a folder in the target's place", name)
            << mode << Target::FolderInPlace << folderInPlace;
        QTest::addRow("%s: the folder is missing", name)
            << mode << Target::MissingFolder << noFolder;
        QTest::addRow("%s: the folder is a file", name) << mode << Target::FileAsFolder << noFolder;
        QTest::addRow("%s: no permission", name) << mode << Target::ReadOnlyFolder << noPermission;
    }
}

void TestSafeFileWriter::unwritableTarget() {
    QFETCH(Mode, mode);
    QFETCH(Target, target);
    QFETCH(QString, reason);

    const QDir dir(m_dir->path());
    // Declared outside the switch so that it outlives the case that mounts it and still exists
    // during the write and the checks.
    test::ReadOnlyBind bind;
    QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(dir.mkpath(QStringLiteral("folder")));
    QString path = folder + QStringLiteral("/曲.txt");
    switch (target) {
        case Target::FolderInPlace:
            // The file inside makes the folder non-empty and shows afterwards that the folder was
            // not cleared to make room.
            QVERIFY(dir.mkpath(QStringLiteral("folder/曲.txt")));
            QVERIFY(WriteBytes(path + QStringLiteral("/inside"), kOld));
            break;
        case Target::MissingFolder:
            // Neither "no" nor "no/such" is made. The check after the write wants "no" still
            // absent, so the writer may not create parents.
            folder = dir.filePath(QStringLiteral("no/such"));
            path = folder + QStringLiteral("/曲.txt");
            break;
        case Target::FileAsFolder:
            QVERIFY(WriteBytes(dir.filePath(QStringLiteral("plain")), kOld));
            folder = dir.filePath(QStringLiteral("plain"));
            path = folder + QStringLiteral("/曲.txt");
            break;
        case Target::ReadOnlyFolder:
            // The old file has to be written first, while the folder still accepts it.
            QVERIFY(WriteBytes(path, kOld));
            // Permission bits do not hold root back, so root gets a mount over the folder while
            // other users just lose the write bit.
            if (::geteuid() == 0) {
                if (!bind.Mount(folder, folder)) {
                    QSKIP("root here may not mount, and no permission stops root");
                }
            } else {
                QVERIFY(
                    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            }
            break;
    }
    // Taken after the obstacle is set up. It is empty for a missing folder and for a file in the
    // folder's place.
    const QStringList before = Files(folder);

    const FileResult written = Write(mode, path, Pattern(100'000), 4096);
    QVERIFY(!written.ok());
    // When the folder is what fails, the message must name it: "no/such" and not "no/such/曲.txt".
    const bool namesFolder = target == Target::MissingFolder || target == Target::FileAsFolder;
    QCOMPARE(written.error, reason.arg(QDir::toNativeSeparators(namesFolder ? folder : path)));

    QCOMPARE(Files(folder), before);
    switch (target) {
        case Target::FolderInPlace:
            QCOMPARE(ReadBytes(path + QStringLiteral("/inside")), kOld);
            break;
        case Target::MissingFolder:
            QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("no"))));
            break;
        case Target::FileAsFolder:
            QCOMPARE(ReadBytes(folder), kOld);
            break;
        case Target::ReadOnlyFolder:
            QCOMPARE(ReadBytes(path), kOld);
            // An ordinary user needs the write bit back, or the temporary folder could not be
            // deleted with its contents.
            QFile::setPermissions(
                folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            break;
    }
}

void TestSafeFileWriter::fullDisk_data() {
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<qsizetype>("newBytes");
    QTest::addColumn<qsizetype>("block");
    QTest::addColumn<bool>("fill");

    QTest::newRow("one-shot: larger than the disk")
        << Mode::OneShot << qsizetype{100'000} << qsizetype{0} << false;
    QTest::newRow("streaming: larger than the disk")
        << Mode::Streaming << qsizetype{100'000} << qsizetype{4096} << false;
    // A few bytes on a disk full to the last byte stay in the write buffer: the
    // write itself succeeds and only the flush before the commit meets the full disk.
    QTest::newRow("one-shot: only the last flush fails")
        << Mode::OneShot << qsizetype{300} << qsizetype{0} << true;
    // 300 bytes in blocks of 100 make three appends.
    QTest::newRow("streaming: only the flush of the last block fails")
        << Mode::Streaming << qsizetype{300} << qsizetype{100} << true;
}

void TestSafeFileWriter::fullDisk() {
    QFETCH(Mode, mode);
    QFETCH(qsizetype, newBytes);
    QFETCH(qsizetype, block);
    QFETCH(bool, fill);

    test::SmallDisk disk(m_dir->filePath(QStringLiteral("disk")));
    if (!disk.mounted()) {
        QSKIP(qPrintable(
            QStringLiteral("mounting a small tmpfs is not permitted here (%1)").arg(disk.error())));
    }
    const QString path = disk.folder() + QStringLiteral("/曲.wav");
    // The old file has to fit on the disk by itself; it stays there while the new one is being
    // written beside it.
    const QByteArray old = Pattern(20'000);
    QVERIFY(WriteFileSafely(path, old).ok());
    if (fill) {
        // Filling comes after the old file is in place and before the listing and the free space
        // are noted, so the filler counts in both.
        QVERIFY(disk.Fill(disk.folder() + QStringLiteral("/filler")));
    }
    const QStringList before = Files(disk.folder());
    const qint64 available = disk.bytesAvailable();

    const FileResult written = Write(mode, path, Pattern(newBytes), block);
    QVERIFY(!written.ok());
    QCOMPARE(
        written.error,
        QStringLiteral("ディスクの空き容量が足りないため、「%1」に書き込めません。").arg(path));
    QCOMPARE(ReadBytes(path), old);
    QCOMPARE(Files(disk.folder()), before);
    // The new file that did not fit is gone, and so is the space it took.
    QCOMPARE(disk.bytesAvailable(), available);
}

void TestSafeFileWriter::streamingReplacesTheFile() {
    const QString path = m_dir->filePath(QStringLiteral("out.bin"));
    // The old file is longer than the new one of 20'011 bytes, so a tail left over from it would
    // show.
    QVERIFY(WriteBytes(path, Pattern(50'000)));

    SafeFileWriter writer(path);
    QVERIFY(writer.isOpen());
    QVERIFY(writer.Append("HDR:0000"));
    for (int i = 0; i < 20; ++i) {
        QVERIFY(writer.Append(QByteArray(1000, char('0' + i % 10))));
    }
    // 8 bytes of header and 20 blocks of 1000.
    QCOMPARE(writer.size(), qint64{20'008});
    // A header filled in at the end, after the blocks it counts.
    QVERIFY(writer.Overwrite(4, "0020"));
    // This must land after the blocks and not at offset 8, where the overwrite ended: Overwrite
    // may not move the place where Append goes on.
    QVERIFY(writer.Append("END"));
    // Read through the path while the stream is still open: the whole old content has to be there
    // until Commit.
    QCOMPARE(ReadBytes(path), Pattern(50'000));

    const FileResult written = writer.Commit();
    QVERIFY2(written.ok(), qPrintable(written.error));
    QVERIFY(written.error.isEmpty());
    QByteArray expected = "HDR:0020";
    for (int i = 0; i < 20; ++i) {
        expected += QByteArray(1000, char('0' + i % 10));
    }
    expected += "END";
    QCOMPARE(ReadBytes(path), expected);
    QCOMPARE(Files(m_dir->path()), QStringList{QStringLiteral("out.bin")});
    // The file is in place; nothing more can be written into it.
    QVERIFY(!writer.Append("more"));
    // Cancelling after a successful commit must not take the file back, and a second Commit
    // reports the same success.
    writer.Cancel();
    QVERIFY(writer.Commit().ok());
    QCOMPARE(ReadBytes(path), expected);
}

void TestSafeFileWriter::droppedOrCancelledStreamKeepsTheOldFile_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("writer dropped before its commit") << false;
    QTest::newRow("writer cancelled") << true;
}

void TestSafeFileWriter::droppedOrCancelledStreamKeepsTheOldFile() {
    QFETCH(bool, cancel);

    const QString path = m_dir->filePath(QStringLiteral("song.mid"));
    QVERIFY(WriteBytes(path, kOld));
    {
        // The inner scope ends the writer before the checks below. In the row without a cancel,
        // its destructor alone has to give up the new file.
        SafeFileWriter writer(path);
        // More than the write buffer holds, so part of it is on disk already.
        for (int i = 0; i < 10; ++i) {
            QVERIFY(writer.Append(Pattern(10'000)));
        }
        if (cancel) {
            writer.Cancel();
            QVERIFY(!writer.isOpen());
            QVERIFY(!writer.Append("x"));
            // A cancelled stream cannot be committed later, and the error names the target.
            const FileResult written = writer.Commit();
            QVERIFY(!written.ok());
            QVERIFY2(written.error.contains(path), qPrintable(written.error));
        }
    }
    QCOMPARE(ReadBytes(path), kOld);
    QCOMPARE(Files(m_dir->path()), QStringList{QStringLiteral("song.mid")});
}

void TestSafeFileWriter::overwriteOutsideTheWrittenBytesFails_data() {
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QByteArray>("bytes");
    // Ten bytes are written before each try. Offset -1 lies before them, 11 lies past them, and
    // two bytes at 9 would end at 11.
    QTest::newRow("before the start") << qint64{-1} << QByteArray("ab");
    QTest::newRow("starting after the end") << qint64{11} << QByteArray("a");
    QTest::newRow("running over the end") << qint64{9} << QByteArray("ab");
}

void TestSafeFileWriter::overwriteOutsideTheWrittenBytesFails() {
    QFETCH(qint64, offset);
    QFETCH(QByteArray, bytes);

    const QString path = m_dir->filePath(QStringLiteral("header.wav"));
    QVERIFY(WriteBytes(path, kOld));
    SafeFileWriter writer(path);
    QVERIFY(writer.Append("0123456789"));
    QVERIFY(!writer.Overwrite(offset, bytes));
    // One refused overwrite spoils the whole stream: the ten appended bytes were accepted, yet
    // Commit fails and the old file stays.
    QVERIFY(!writer.Commit().ok());
    QCOMPARE(ReadBytes(path), kOld);
    QCOMPARE(Files(m_dir->path()), QStringList{QStringLiteral("header.wav")});
}

}  // namespace ob

// No application object is made, so these tests run the writer without an event loop.
QTEST_APPLESS_MAIN(ob::TestSafeFileWriter)
#include "tst_safe_file_writer.moc"
