/*
 * Checks the play file byte by byte: its header, the octave marks before the music, line ends,
 * encoding and behaviour when writing fails. The header and prefix functions are tested alone
 * first, then WritePlayFile and WriteMonitorPlayFile write tyoi.txt into a fresh temporary folder
 * and the result is read back raw. Qt Test runs a test once per row of the _data function with the
 * same name. No state passes from one test to another.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "playback/play_file.h"
#include "score/mml_converter.h"
#include "tests/support/test_files.h"

namespace ob {

using test::ReadBytes;

namespace {}  // namespace

// The play file the convert command and the monitor write for the player.
class TestPlayFile : public QObject {
    Q_OBJECT

  private slots:
    void header_data();
    void header();
    void startPrefix_data();
    void startPrefix();
    void examples_data();
    void examples();
    void afterConversion();
    void monitorFile_data();
    void monitorFile();
    void failedWriteKeepsOldFile();
    void unwritableFolder();
};

// The P box is free text, and the header takes the number at its start: "12a" gives 12, and text
// with no leading number gives 0. The value is written in its shortest form, so " 080.50 " becomes
// 80.5 and "1e2" becomes 100. Instrument 2 puts @Z before and #Z0 after the tempo.
void TestPlayFile::header_data() {
    QTest::addColumn<QString>("pValue");
    QTest::addColumn<int>("instrument");
    QTest::addColumn<QString>("header");

    QTest::newRow("normal") << "120" << 1 << "P120";
    QTest::newRow("empty P box") << "" << 1 << "P0";
    QTest::newRow("fraction") << "1.5" << 1 << "P1.5";
    QTest::newRow("trailing letters") << "12a" << 1 << "P12";
    QTest::newRow("not a number") << "abc" << 1 << "P0";
    QTest::newRow("blanks and zeros") << " 080.50 " << 1 << "P80.5";
    QTest::newRow("exponent") << "1e2" << 1 << "P100";
    QTest::newRow("drum set") << "80" << 2 << "@Z P80 #Z0";
    QTest::newRow("drum set, empty P box") << "" << 2 << "@Z P0 #Z0";
}

void TestPlayFile::header() {
    QFETCH(QString, pValue);
    QFETCH(int, instrument);
    QFETCH(QString, header);
    QCOMPARE(PlayFileHeader(pValue, instrument), header);
}

// One > lowers the octave and one < raises it. Treble is unmarked at group 2 and bass at group 4,
// and each group away from there adds one mark: bass group 2 gives 4 - 2 = 2 times >, treble group
// 4 gives 4 - 2 = 2 times <.
void TestPlayFile::startPrefix_data() {
    QTest::addColumn<int>("clef");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("treble 1") << 0 << 1 << ">";
    QTest::newRow("treble 2") << 0 << 2 << "";
    QTest::newRow("treble 3") << 0 << 3 << "<";
    QTest::newRow("treble 4") << 0 << 4 << "<<";
    QTest::newRow("bass 1") << 1 << 1 << ">>>";
    QTest::newRow("bass 2") << 1 << 2 << ">>";
    QTest::newRow("bass 3") << 1 << 3 << ">";
    QTest::newRow("bass 4") << 1 << 4 << "";
    // A group outside 1 to 4 or an unknown clef gives no prefix instead of an error.
    QTest::newRow("no group chosen") << 0 << 0 << "";
    QTest::newRow("group out of range") << 1 << 5 << "";
    QTest::newRow("unknown clef") << 2 << 1 << "";
}

void TestPlayFile::startPrefix() {
    QFETCH(int, clef);
    QFETCH(int, group);
    QFETCH(QString, prefix);
    QCOMPARE(StartPrefix(clef, group), prefix);
}

void TestPlayFile::examples_data() {
    QTest::addColumn<QString>("pBox");
    QTest::addColumn<int>("instrument");
    QTest::addColumn<int>("clef");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("mml");
    QTest::addColumn<QByteArray>("bytes");

    // The two bytes that the bar character ┃ takes up in the play file.
    const QByteArray bar = QByteArray::fromHex("84ab");
    QTest::newRow("treble, normal instrument")
        << "120" << 1 << 0 << 2 << QString::fromUtf8("┃d4[m4s8]8_8<d+2>c-4.   ┃   ┃   ┃   ┃")
        << "P120\r\n" + bar + "d4[m4s8]8_8<d+2>c-4.   " + bar + "   " + bar + "   " + bar + "   " +
               bar + "\r\n";
    // The prefix >> for bass group 2 stands on the music line, directly before the first bar, not
    // in the header.
    QTest::newRow("bass, drum set")
        << "80" << 2 << 1 << 2 << QString::fromUtf8("┃[d4.m4] 4r8r+8   ┃<<r+1   ┃   ┃   ┃")
        << "@Z P80 #Z0\r\n>>" + bar + "[d4.m4] 4r8r+8   " + bar + "<<r+1   " + bar + "   " + bar +
               "   " + bar + "\r\n";
}

void TestPlayFile::examples() {
    QFETCH(QString, pBox);
    QFETCH(int, instrument);
    QFETCH(int, clef);
    QFETCH(int, group);
    QFETCH(QString, mml);
    QFETCH(QByteArray, bytes);

    QTemporaryDir folder;
    ScoreGrid grid;
    // A value unlike any P box in the table, so the comparison below proves that writing stores
    // the box text in the grid.
    grid.PValue = QStringLiteral("old");
    grid.MonitorInstrument = instrument;
    grid.Clef = clef;
    grid.StartOctaveGroup = group;
    const FileResult written = WritePlayFile(grid, pBox, mml, folder.path());
    QVERIFY2(written.ok(), qPrintable(written.error));
    QCOMPARE(grid.PValue, pBox);
    QCOMPARE(ReadBytes(folder.filePath(QStringLiteral("tyoi.txt"))), bytes);
}

// Two lines, each ended by CR LF, whatever the grid holds; a second write replaces the first.
void TestPlayFile::afterConversion() {
    QTemporaryDir folder;
    ScoreGrid grid;
    grid.StartNoteSet = 1;
    grid.StartOctaveGroup = 4;
    QString mml;
    QCOMPARE(Convert(grid, mml), ConvertResult::Converted);
    QVERIFY(WritePlayFile(grid, QStringLiteral("1.5"), mml, folder.path()).ok());
    // Fills all cells, so the second conversion yields a different music line from the first and
    // leftovers of the old file would show.
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        grid.CellState[i] = 2;
        grid.CellLength[i] = QStringLiteral("16.");
    }
    QCOMPARE(Convert(grid, mml), ConvertResult::Converted);
    QVERIFY(WritePlayFile(grid, QStringLiteral("1.5"), mml, folder.path()).ok());

    const QByteArray bytes = ReadBytes(folder.filePath(QStringLiteral("tyoi.txt")));
    // The marks << come from octave group 4, and the first cell now begins with a rest of length
    // 16 with a dot.
    QVERIFY(bytes.startsWith("P1.5\r\n<<\x84\xab[_16."));
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(bytes.count("\r\n"), 2);
    // Counting CR and LF separately, besides the pairs, rules out a lone one of either kind.
    QCOMPARE(bytes.count('\n'), 2);
    QCOMPARE(bytes.count('\r'), 2);
}

// Line breaks of different kinds all become CR LF, and one more CR LF is added at the end. Text
// that already ends in a line break therefore gets an empty last line, and an empty editor gives a
// file holding just one line end.
void TestPlayFile::monitorFile_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty editor") << "" << QByteArray("\r\n");
    QTest::newRow("one line") << "P120 d4r4m4" << QByteArray("P120 d4r4m4\r\n");
    // The expected literal is split after \xab because the d that follows is a hex digit and would
    // be read as part of the escape.
    QTest::newRow("editor line ends") << QString::fromUtf8("P90\n┃d4\n")
                                      << QByteArray(
                                             "P90\r\n\x84\xab"
                                             "d4\r\n\r\n");
    QTest::newRow("CR LF stays CR LF") << "a\r\nb" << QByteArray("a\r\nb\r\n");
    // QTextCursor::selectedText separates paragraphs with U+2029 instead of a newline.
    QTest::newRow("selection paragraph separator")
        << QStringLiteral("a") + QChar(0x2029) + u'b' << QByteArray("a\r\nb\r\n");
}

void TestPlayFile::monitorFile() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QTemporaryDir folder;
    const FileResult written = WriteMonitorPlayFile(text, folder.path());
    QVERIFY2(written.ok(), qPrintable(written.error));
    QCOMPARE(ReadBytes(folder.filePath(QStringLiteral("tyoi.txt"))), bytes);
}

void TestPlayFile::failedWriteKeepsOldFile() {
    QTemporaryDir folder;
    QVERIFY(WriteMonitorPlayFile(QStringLiteral("d4"), folder.path()).ok());
    // The emoji cannot be written to the play file. The write has to fail as a whole, name the
    // character, and leave the earlier contents in place.
    const FileResult written = WriteMonitorPlayFile(QString::fromUtf8("d4 🎵"), folder.path());
    QVERIFY(!written.ok());
    QVERIFY(written.error.contains(QString::fromUtf8("🎵")));
    QCOMPARE(ReadBytes(folder.filePath(QStringLiteral("tyoi.txt"))), QByteArray("d4\r\n"));
}

// Root writes anywhere it has permission bits for, so the folder is made
// unwritable by putting a folder where the play file should be.
void TestPlayFile::unwritableFolder() {
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("tyoi.txt")));
    ScoreGrid grid;
    const FileResult written =
        WritePlayFile(grid, QStringLiteral("120"), QStringLiteral("d4"), folder.path());
    QVERIFY(!written.ok());
    QVERIFY(!written.error.isEmpty());
    // The P box text reaches the grid even though the file could not be written.
    QCOMPARE(grid.PValue, QStringLiteral("120"));
    // The second way to fail: the target folder does not exist, and it is not created.
    QVERIFY(
        !WriteMonitorPlayFile(QStringLiteral("d4"), folder.filePath(QStringLiteral("none"))).ok());
}

}  // namespace ob

QTEST_APPLESS_MAIN(ob::TestPlayFile)
#include "tst_play_file.moc"
