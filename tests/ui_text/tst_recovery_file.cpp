// The recovery file: what a run ending without a question keeps, read back whole
// or refused as damaged, whatever lies at its place.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "tests/support/test_files.h"
#include "ui/text/recovery_file.h"

namespace ob {

using test::ReadBytes;
using test::WriteBytes;

class TestRecoveryFile : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this before each test function and again before each data row. Emplacing
    // destroys the previous temporary folder together with its files, so a row never finds a
    // recovery file left by the row before it.
    void init() {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }

    void keptTextReadsBackWhole_data();
    void keptTextReadsBackWhole();
    void damagedFilesAreRefused_data();
    void damagedFilesAreRefused();
    void noFileIsNothingToOffer();
    void unwritableFolderIsReported();

  private:
    // The "data" folder does not exist at the start of a test. keptTextReadsBackWhole() leaves it
    // that way on purpose, so the writer has to create it; tests that place something by hand must
    // create it first.
    QString path() const { return m_dir->filePath(QStringLiteral("data/unsaved-text.json")); }
    std::optional<QTemporaryDir> m_dir;
};

// Each row is one UnsavedText. An empty documentPath goes with the untitled caption, and an empty
// text is still something to keep and read back.
void TestRecoveryFile::keptTextReadsBackWhole_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("documentPath");
    QTest::addColumn<QString>("caption");
    QTest::newRow("untitled") << "cdefg\nab\n"
                              << ""
                              << "新規作成";
    QTest::newRow("named") << "t120 c4"
                           << "/home/u/曲/かえる.mus"
                           << "曲名　■ かえる ■";
    // Neither CP932 nor a document could hold these; the recovery file must.
    QTest::newRow("emoji and replacement") << QStringLiteral("♪\U0001F3B5\uFFFD\r\t\"\\") << ""
                                           << "新規作成";
    QTest::newRow("line break in the name") << "x"
                                            << "/tmp/a\nb.mus"
                                            << "曲名　■ a\nb ■";
    QTest::newRow("empty text") << ""
                                << "/tmp/e.mus"
                                << "曲名　■ e ■";
    // The largest documents the editor opens, in the forms that grow most in JSON.
    QTest::newRow("largest document, line ends only") << QString(kMaxDocumentBytes, u'\n') << ""
                                                      << "新規作成";
    // Two bytes a character in CP932, hence half the limit in characters, but three in UTF-8: a
    // limit of 10 bytes gives 5 characters and 15 bytes of UTF-8. Line ends in the row above at
    // least double, because JSON has to escape them.
    QTest::newRow("largest document, two-byte characters")
        << QString(kMaxDocumentBytes / 2, u'ド') << ""
        << "新規作成";
}

void TestRecoveryFile::keptTextReadsBackWhole() {
    QFETCH(QString, text);
    QFETCH(QString, documentPath);
    QFETCH(QString, caption);
    const UnsavedText unsaved{text, documentPath, caption};
    const FileResult written = WriteRecoveryFile(path(), unsaved);
    QVERIFY2(written.ok(), qPrintable(written.error));
    const RecoveryReadResult read = ReadRecoveryFile(path());
    // The status is compared first, so a refused file fails here and not as a difference in text.
    QCOMPARE(read.status, RecoveryReadStatus::Read);
    QVERIFY(read.unsaved == unsaved);

    // A second keep replaces the first whole.
    const UnsavedText later{QStringLiteral("later"), QString(), QStringLiteral("新規作成")};
    QVERIFY(WriteRecoveryFile(path(), later).ok());
    QVERIFY(ReadRecoveryFile(path()).unsaved == later);
}

// What damagedFilesAreRefused() puts at the recovery path before reading it. Only Bytes uses the
// "bytes" column; the other values build their own content and leave that column empty.
enum class Made { Bytes, CutShort, Sparse, Sparse60MB, WholeTooBig, Folder, DanglingLink };

void TestRecoveryFile::damagedFilesAreRefused_data() {
    QTest::addColumn<Made>("made");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << Made::Bytes << QByteArray();
    // The length is given because the data holds a zero byte; without it the array would end after
    // the first two bytes. Two bytes, the zero and seven letters make 10.
    QTest::newRow("not JSON") << Made::Bytes << QByteArray("\x82\xa9\0garbage", 10);
    QTest::newRow("JSON list") << Made::Bytes << QByteArray("[1,2]");
    // All the fields are there and are strings, so the format value is the only ground for
    // refusal.
    QTest::newRow("another format")
        << Made::Bytes << QByteArray(R"({"format":"x","text":"a","documentPath":"","caption":""})");
    QTest::newRow("no text")
        << Made::Bytes
        << QByteArray(
               R"({"format":"orfa-beginner unsaved text 1","documentPath":"","caption":""})");
    QTest::newRow("text not a string")
        << Made::Bytes
        << QByteArray(
               R"({"format":"orfa-beginner unsaved text 1","text":5,"documentPath":"","caption":""})");
    QTest::newRow("cut short") << Made::CutShort << QByteArray();
    QTest::newRow("too big") << Made::Sparse << QByteArray();
    QTest::newRow("60 MB") << Made::Sparse60MB << QByteArray();
    // Whole and well formed, but more than any document the editor holds.
    QTest::newRow("whole, past the editor's limit") << Made::WholeTooBig << QByteArray();
    QTest::newRow("a folder") << Made::Folder << QByteArray();
    QTest::newRow("a dangling link") << Made::DanglingLink << QByteArray();
}

void TestRecoveryFile::damagedFilesAreRefused() {
    QFETCH(Made, made);
    QFETCH(QByteArray, bytes);
    // Most cases below write with plain file calls, and those do not create parent folders.
    QVERIFY(QDir().mkpath(QFileInfo(path()).absolutePath()));
    switch (made) {
        case Made::Bytes:
            QVERIFY(WriteBytes(path(), bytes));
            break;
        // Starts from a file the writer really makes and keeps its first half. The closing brace
        // is lost, so what remains is no complete JSON object.
        case Made::CutShort: {
            QVERIFY(WriteRecoveryFile(path(), {QString(1000, u'c'), QString(), QString()}).ok());
            const QByteArray whole = ReadBytes(path());
            QVERIFY(WriteBytes(path(), whole.left(whole.size() / 2)));
            break;
        }
        // One byte past the limit, the smallest size that is too big. The QFile closes at the end
        // of this block, before the read below.
        case Made::Sparse: {
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(kMaxRecoveryFileBytes + 1));
            break;
        }
        case Made::Sparse60MB: {
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(qint64{60} * 1024 * 1024));
            break;
        }
        // One byte for each "c" already fills the limit, and the JSON around the text takes the
        // file past it. The write must succeed here: the refusal is expected from the reader.
        case Made::WholeTooBig: {
            QVERIFY(WriteRecoveryFile(path(),
                                      {QString(kMaxRecoveryFileBytes, u'c'), QString(), QString()})
                        .ok());
            break;
        }
        case Made::Folder:
            QVERIFY(QDir().mkpath(path()));
            break;
        // The link's target does not exist, so opening the path finds nothing. It must still count
        // as Damaged and not None, since something does lie at the path.
        case Made::DanglingLink:
            QVERIFY(QFile::link(path() + QStringLiteral(".gone"), path()));
            break;
    }
    const RecoveryReadResult read = ReadRecoveryFile(path());
    QCOMPARE(read.status, RecoveryReadStatus::Damaged);
    // The message has to name the file, and no part of a refused text may reach the caller.
    QVERIFY2(read.error.contains(QStringLiteral("unsaved-text.json")), qPrintable(read.error));
    QVERIFY(read.unsaved.text.isEmpty());
}

// Neither the file nor its folder exists. This is the ordinary state with nothing kept, so it
// comes back as None with no error text, unlike the damaged cases.
void TestRecoveryFile::noFileIsNothingToOffer() {
    const RecoveryReadResult read = ReadRecoveryFile(path());
    QCOMPARE(read.status, RecoveryReadStatus::None);
    QVERIFY(read.error.isEmpty());
}

void TestRecoveryFile::unwritableFolderIsReported() {
    // A file where the data folder should be.
    QVERIFY(WriteBytes(m_dir->filePath(QStringLiteral("data")), "x"));
    // The folder cannot be created while a file has its name, so the write has to fail with a
    // message that mentions it.
    const FileResult written =
        WriteRecoveryFile(path(), {QStringLiteral("t"), QString(), QString()});
    QVERIFY(!written.ok());
    QVERIFY2(written.error.contains(QStringLiteral("data")), qPrintable(written.error));
    // The failed write must not remove or change the file that stood in its way.
    QCOMPARE(ReadBytes(m_dir->filePath(QStringLiteral("data"))), QByteArray("x"));
}

}  // namespace ob

// No widgets are used, so the test runs with a core application and needs no display.
QTEST_GUILESS_MAIN(ob::TestRecoveryFile)
#include "tst_recovery_file.moc"
