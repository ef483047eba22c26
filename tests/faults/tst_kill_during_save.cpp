#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "common/ansi_text_file.h"
#include "settings/module1.h"
#include "tests/faults/save_versions.h"
#include "tests/support/ansi_lines.h"
#include "tests/support/settings_host.h"
#include "tests/support/test_files.h"

namespace ob {

using test::AnsiLines;
using test::FakeSettingsHost;
using test::ReadAnsiLines;
using test::ReadBytes;

namespace {

// The loop ends at this count or at the time limit, whichever comes first.
constexpr int kKills = 200;
constexpr int kLeastKills = 50;  // what a slow machine must still reach in the time below
constexpr qint64 kTimeLimitMs = 90 * 1000;
// Below every real number: the saves count up from 1 or from a multiple of a million.
constexpr qint64 kNoFile = -1;

const QString kSaver = QStringLiteral(OB_FAULT_SAVER);

QByteArray SettingsBytes(qint64 n) {
    const auto lines = faults::SettingsVersion(n);
    return EncodeAnsiLines(QStringList(lines.begin(), lines.end())).bytes;
}

QByteArray DocumentBytes(qint64 n) {
    return EncodeAnsiLines(faults::DocumentVersion(n)).bytes;
}

// Which save a file holds whole; kNoFile when there is none; an error when it is
// anything else (cut short, empty, parts of two saves).
struct Holding {
    // With an empty error, kNoFile means that the file is not there, which is no failure by
    // itself.
    qint64 save = kNoFile;
    QString error;
};

Holding SettingsHolding(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return {};
    }
    const QByteArray bytes = ReadBytes(path);
    const QList<QByteArray> lines = SplitAnsiLines(bytes);
    bool number = false;
    const qint64 n = lines.size() > 1 ? lines[1].toLongLong(&number) : -1;
    // `number` is tested before SettingsBytes(n), so no save is built from a number that could not
    // be read. The byte comparison catches mixtures: a file numbered 8 with later lines from save
    // 7 differs from the rebuilt save 8 wherever the two saves differ.
    if (lines.size() != Module1::kLineCount || !bytes.endsWith("\r\n") || !number ||
        bytes != SettingsBytes(n)) {
        return {kNoFile, QStringLiteral("begin.ini is no whole save: %1 bytes, %2 lines")
                             .arg(bytes.size())
                             .arg(lines.size())};
    }
    return {n, {}};
}

Holding DocumentHolding(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return {};
    }
    const QByteArray bytes = ReadBytes(path);
    // The first line, without its CR LF, carries the number. A file with no line end at all is
    // taken to have an empty first line.
    const qsizetype firstEnd = bytes.indexOf("\r\n");
    const qint64 n =
        faults::DocumentVersionNumber(firstEnd < 0 ? QString() : DecodeAnsi(bytes.left(firstEnd)));
    if (n < 0 || bytes != DocumentBytes(n)) {
        return {kNoFile, QStringLiteral("the document is no whole save: %1 bytes, first line %2")
                             .arg(bytes.size())
                             .arg(n)};
    }
    return {n, {}};
}

}  // namespace

// A save killed at any moment leaves begin.ini and the document each as it was or
// as the new save wrote it, whole; a temporary file left behind is never read.
class TestKillDuringSave : public QObject {
    Q_OBJECT

  private slots:
    void killedSavesLeaveWholeFiles();
};

void TestKillDuringSave::killedSavesLeaveWholeFiles() {
    QVERIFY2(QFileInfo(kSaver).isExecutable(), qPrintable(kSaver));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString settingsPath = dir.filePath(QStringLiteral("begin.ini"));
    const QString documentPath = dir.path() + faults::kDocumentName.toString();

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);

    // The kills fall anywhere from the start of the saver to its third save.
    qint64 windowUs = 0;
    {
        QProcess saver;
        QElapsedTimer started;
        started.start();
        saver.start(kSaver, {dir.path(), QStringLiteral("1")});
        QVERIFY(saver.waitForStarted());
        QByteArray reports;
        while (reports.count('\n') < 3 && saver.state() != QProcess::NotRunning) {
            saver.waitForReadyRead(5000);
            reports += saver.readAllStandardOutput();
        }
        windowUs = started.nsecsElapsed() / 1000;
        saver.kill();
        saver.waitForFinished();
        QVERIFY2(reports.count('\n') >= 3, saver.readAllStandardError().constData());
    }
    Holding settingsBefore = SettingsHolding(settingsPath);
    Holding documentBefore = DocumentHolding(documentPath);
    QVERIFY2(settingsBefore.error.isEmpty(), qPrintable(settingsBefore.error));
    QVERIFY2(documentBefore.error.isEmpty(), qPrintable(documentBefore.error));

    // Where each kill fell, told by what the files held afterwards.
    int beforeAnySave = 0;
    int settingsAhead = 0;
    int bothAhead = 0;
    int afterAReport = 0;
    int withLeftovers = 0;
    qsizetype folderEntries = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size();
    QElapsedTimer elapsed;
    elapsed.start();
    int kills = 0;
    for (; kills < kKills && elapsed.elapsed() < kTimeLimitMs; ++kills) {
        const qint64 first = qint64{kills + 1} * 1'000'000;
        QProcess saver;
        saver.start(kSaver, {dir.path(), QString::number(first)});
        QVERIFY(saver.waitForStarted());
        // The kill lands at a random moment of the save: that moment is the test.
        QThread::usleep(static_cast<unsigned long>(random.bounded(windowUs)));
        saver.kill();
        QVERIFY(saver.waitForFinished());
        QVERIFY2(saver.exitStatus() == QProcess::CrashExit,
                 saver.readAllStandardError().constData());

        qint64 reported = -1;
        for (const QByteArray& line : saver.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty()) {
                reported = line.toLongLong();
            }
        }
        const Holding settings = SettingsHolding(settingsPath);
        const Holding document = DocumentHolding(documentPath);
        const QString where = QStringLiteral("kill %1 (seed %2, %3 saves reported)")
                                  .arg(kills)
                                  .arg(seed)
                                  .arg(reported < 0 ? 0 : reported - first + 1);
        QVERIFY2(settings.error.isEmpty(), qPrintable(settings.error + u' ' + where));
        QVERIFY2(document.error.isEmpty(), qPrintable(document.error + u' ' + where));

        // Save n writes begin.ini, then the document, then reports n: each file holds
        // the last save reported or the one after it.
        const qint64 oldSettings = reported < 0 ? settingsBefore.save : reported;
        const qint64 oldDocument = reported < 0 ? documentBefore.save : reported;
        const qint64 next = reported < 0 ? first : reported + 1;
        QVERIFY2(settings.save == oldSettings || settings.save == next, qPrintable(where));
        QVERIFY2(document.save == oldDocument || document.save == next, qPrintable(where));
        QVERIFY2(document.save != next || settings.save == next, qPrintable(where));
        if (settings.save == next) {
            ++(document.save == next ? bothAhead : settingsAhead);
        } else if (reported < 0) {
            ++beforeAnySave;
        } else {
            ++afterAReport;
        }

        // A temporary file of a killed save may stay behind; the readers take the
        // files by their own names only.
        const qsizetype entries = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size();
        if (entries > folderEntries) {
            ++withLeftovers;
        }
        folderEntries = entries;
        Module1 loaded;
        FakeSettingsHost host;
        LoadSettings(loaded, host, dir.path(), QStringLiteral("/bundled/ORFA.EXE"));
        const auto expected = faults::SettingsVersion(settings.save);
        QCOMPARE(host.PValue, expected[1]);
        QCOMPARE(host.Phrases[9], expected[12]);
        const AnsiLines read = ReadAnsiLines(documentPath);
        QVERIFY(read.ok());
        QCOMPARE(read.lines, faults::DocumentVersion(document.save));

        settingsBefore = settings;
        documentBefore = document;
    }
    QStringList leftovers = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    leftovers.removeAll(QStringLiteral("begin.ini"));
    leftovers.removeAll(faults::kDocumentName.mid(1).toString());
    qInfo(
        "%d kills in %lld ms (seed %u, window %lld us). Files afterwards: both at the "
        "last save reported, %d (%d more before the run's first save was in place); begin.ini "
        "one save ahead of the document, %d; both one save ahead of the report, %d. %d kills "
        "left a temporary file behind: %s",
        kills, elapsed.elapsed(), seed, windowUs, afterAReport, beforeAnySave, settingsAhead,
        bothAhead, withLeftovers, qPrintable(leftovers.join(u' ')));
    QVERIFY2(kills >= kLeastKills, "too few kills in the time given");
}

}  // namespace ob

QTEST_GUILESS_MAIN(ob::TestKillDuringSave)
#include "tst_kill_during_save.moc"
