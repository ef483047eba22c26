// Files that are not regular files, or far too large, in the place of every file
// the application and the player read: a named pipe with no writer or with one
// that never writes, a link to one, a device, a sparse file. Each reader refuses
// at once with its reason; none waits for a writer or reads without end.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <functional>
#include <future>
#include <optional>

#include "common/ansi_text_file.h"
#include "common/regular_file.h"
#include "player/mml/play_file_reader.h"
#include "score/score_file.h"
#include "settings/module1.h"
#include "tests/support/ansi_lines.h"
#include "tests/support/settings_host.h"
#include "tests/support/strange_places.h"
#include "ui/text/document_file.h"
#include "ui/text/recovery_file.h"

namespace ob {

namespace {

// What one reader made of the file: refused or not, and the reason it gave.
struct Outcome {
    // False until a reader says otherwise, so a reader that accepts a strange file fails the test.
    bool refused = false;
    QString reason;
};

using Reader = std::function<Outcome(const QString& path)>;

struct ReaderRow {
    const char* name;
    const char* fileName;  // the name the application gives that file
    qint64 cap;            // the size it reads at most; 0 for none of its own
    Reader read;
};

// Each lambda folds one reader's own result type into an Outcome, so the test body needs no case
// for any reader. The data table stores only a position in this list and the test calls Readers()
// again to look it up, so the order must be the same on every call.
QList<ReaderRow> Readers() {
    return {
        {"score file", "melody.obscore", kMaxScoreFileBytes,
         [](const QString& path) {
             const ScoreFileReadResult read = ReadScoreFile(path);
             return Outcome{!read.ok(), read.error};
         }},
        {"document", "song.txt", kMaxDocumentBytes,
         [](const QString& path) {
             // Any status but Read counts as refused. The fixed word keeps the later check for a
             // non-empty reason passing for the statuses that carry no text of their own here.
             const DocumentReadResult read = ReadDocument(path);
             // The editor gives the reason for a file it finds missing or too large.
             return Outcome{read.status != DocumentReadStatus::Read,
                            read.status == DocumentReadStatus::Unreadable
                                ? read.error
                                : QStringLiteral("status")};
         }},
        {"play file", "tyoi.txt", player::mml::kMaxPlayFileBytes,
         [](const QString& path) {
             const player::mml::PlayFileText read = player::mml::ReadPlayFile(path);
             return Outcome{!read.ok(), read.error};
         }},
        {"recovery file", "unsaved-text.json", kMaxRecoveryFileBytes,
         [](const QString& path) {
             const RecoveryReadResult read = ReadRecoveryFile(path);
             return Outcome{read.status != RecoveryReadStatus::Read, read.error};
         }},
        {"begin.ini", "begin.ini", 0,
         [](const QString& path) {
             // LoadSettings is given a folder instead of a file, so the path is cut back to its
             // folder. A false fileFound counts as the refusal, and the reason is fixed text.
             Module1 settings;
             test::FakeSettingsHost host;
             const SettingsLoadResult read = LoadSettings(
                 settings, host, QFileInfo(path).absolutePath(), QStringLiteral("/opt/ORFA.EXE"));
             return Outcome{!read.fileFound, QStringLiteral("not found")};
         }},
        {"CP932 lines", "lines.txt", 0,
         [](const QString& path) {
             const test::AnsiLines read = test::ReadAnsiLines(path);
             return Outcome{!read.ok(), read.error};
         }},
    };
}

// A pipe with no writer holds a blocking reader in open(); one with a silent writer lets open()
// succeed and holds it in read(). The table carries these values as int, and the test casts them
// back.
enum class Kind { Fifo, FifoWithSilentWriter, LinkToFifo, LinkToDevice, SparseOverCap, SparseHuge };

}  // namespace

class TestStrangeFiles final : public QObject {
    Q_OBJECT

  private slots:
    void refusedAtOnce_data();
    void refusedAtOnce();
    void regularFileRead_data();
    void regularFileRead();
};

// Each reader gets the pipe, link and device rows; one with a cap also gets the two sparse files.
// The row carries the reader's index because the table's columns are plain ints.
void TestStrangeFiles::refusedAtOnce_data() {
    QTest::addColumn<int>("reader");
    QTest::addColumn<int>("kind");
    const QList<ReaderRow> readers = Readers();
    for (int r = 0; r < readers.size(); ++r) {
        const char* name = readers[r].name;
        QTest::addRow("%s: named pipe", name) << r << int(Kind::Fifo);
        QTest::addRow("%s: named pipe whose writer never writes", name)
            << r << int(Kind::FifoWithSilentWriter);
        QTest::addRow("%s: link to a named pipe", name) << r << int(Kind::LinkToFifo);
        QTest::addRow("%s: link to /dev/zero", name) << r << int(Kind::LinkToDevice);
        // With a cap of 0, "one byte over" would be an ordinary file of 1 byte, which the reader
        // may rightly accept.
        if (readers[r].cap > 0) {
            QTest::addRow("%s: sparse file one byte over its cap", name)
                << r << int(Kind::SparseOverCap);
            QTest::addRow("%s: sparse 10 GB file", name) << r << int(Kind::SparseHuge);
        }
    }
}

void TestStrangeFiles::refusedAtOnce() {
    QFETCH(int, reader);
    QFETCH(int, kind);
    // Taken by value, since the list returned by Readers() is gone at the end of this statement.
    const ReaderRow row = Readers()[reader];
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QString::fromLatin1(row.fileName));
    const QByteArray native = QFile::encodeName(path);
    // The pipe's own name beside the tested path. Only LinkToFifo creates it, but the release step
    // below tries it in every case.
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
    // Declared outside the switch so that the pipe lives until the reader has finished; it stays
    // empty for the cases without one.
    std::optional<test::NamedPipe> pipe;
    switch (Kind(kind)) {
        case Kind::Fifo:
        case Kind::FifoWithSilentWriter:
            pipe.emplace(path, Kind(kind) == Kind::FifoWithSilentWriter);
            QVERIFY(pipe->made());
            break;
        case Kind::LinkToFifo:
            pipe.emplace(QFile::decodeName(fifo), false);
            QVERIFY(pipe->made());
            QCOMPARE(::symlink(fifo.constData(), native.constData()), 0);
            break;
        case Kind::LinkToDevice:
            QCOMPARE(::symlink("/dev/zero", native.constData()), 0);
            break;
        case Kind::SparseOverCap:
        case Kind::SparseHuge: {
            // qint64{10} makes the whole product 64-bit: 10,000,000,000 does not fit a 32-bit int,
            // whose largest value is 2,147,483,647.
            const qint64 size =
                Kind(kind) == Kind::SparseOverCap ? row.cap + 1 : qint64{10} * 1000 * 1000 * 1000;
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Growing the file by resize writes no data, so where the file system supports holes
            // the 10 GB take up almost no disk space.
            QVERIFY(file.resize(size));
            break;
        }
    }

    // The reader runs on its own thread so that a stuck one cannot hang the test unreported. The
    // launch policy is needed: a deferred task would never become ready in wait_for, and would
    // start only at get().
    auto outcome = std::async(std::launch::async, row.read, path);
    const bool returned = outcome.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!returned) {
        // Let a reader blocked in open() or read() go, so the failure is reported.
        const int unblock = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (unblock >= 0) {
            ::close(unblock);
        }
        // Without O_CREAT this makes no file, so it simply fails in the cases that have no
        // separate pipe.
        const int unblockTarget = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (unblockTarget >= 0) {
            ::close(unblockTarget);
        }
    }
    // Closing the silent writer ends a read() that still waits on it. This must come before get(),
    // which has no time limit.
    if (pipe) {
        pipe->CloseWriter();
    }
    // Joins the reader before any check can leave the function, so the folder and the pipe are not
    // torn down under it.
    const Outcome result = outcome.get();
    // Checked first, because a reader let go by the steps above may well report a refusal, though
    // it did wait.
    QVERIFY2(returned, "the reader waited on the file");
    QVERIFY(result.refused);
    QVERIFY2(!result.reason.isEmpty(), "refused without a reason");
}

// The cap is inclusive: with a cap of 16, 16 bytes are read and 17 are refused. reasonHas matters
// only for the refused row.
void TestStrangeFiles::regularFileRead_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reasonHas");
    QTest::newRow("empty file") << QByteArray() << qint64{16} << int(RegularFileStatus::Read)
                                << QString();
    QTest::newRow("exactly the cap")
        << QByteArray(16, 'x') << qint64{16} << int(RegularFileStatus::Read) << QString();
    QTest::newRow("one byte over the cap")
        << QByteArray(17, 'x') << qint64{16} << int(RegularFileStatus::TooLarge)
        << QStringLiteral("大きすぎます");
    QTest::newRow("no cap") << QByteArray(100000, 'x') << kNoSizeCap << int(RegularFileStatus::Read)
                            << QString();
}

// The reader every file goes through: the whole file up to its cap, a reason
// naming the file otherwise.
void TestStrangeFiles::regularFileRead() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, cap);
    QFETCH(int, status);
    QFETCH(QString, reasonHas);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    // Flushes the buffered bytes; without it the reader could find a shorter file than the row
    // describes.
    file.close();
    const RegularFileRead read = ReadRegularFile(path, cap);
    QCOMPARE(int(read.status), status);
    if (status == int(RegularFileStatus::Read)) {
        QCOMPARE(read.bytes, bytes);
        QVERIFY(read.error.isEmpty());
    } else {
        // A refusal hands over nothing, not even the first 16 of the 17 bytes.
        QVERIFY(read.bytes.isEmpty());
        QVERIFY2(
            read.error.contains(reasonHas) && read.error.contains(QDir::toNativeSeparators(path)),
            qPrintable(read.error));
    }
}

}  // namespace ob

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(ob::TestStrangeFiles)
#include "tst_strange_files.moc"
