/*
 * Writes damaged bytes to disk, puts them through the program's own readers and writers, and
 * compares both the decoded text and the bytes left in the file. Qt Test fills a table from each
 * _data() slot, then runs the slot of the same name once per row. The settings rows go through
 * LoadSettings and two calls of SaveSettings on one begin.ini, the document rows through
 * ReadAnsiLines and WriteAnsiLines. Every run works in a numbered folder of its own under one
 * temporary directory, so no row sees another's file.
 */
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "common/ansi_text_file.h"
#include "settings/module1.h"
#include "tests/support/ansi_lines.h"
#include "tests/support/settings_host.h"
#include "tests/support/test_files.h"

namespace ob {

using test::AnsiLines;
using test::CrLfLines;
using test::FakeSettingsHost;
using test::ReadAnsiLines;
using test::ReadBytes;
using test::WriteBytes;

namespace {

// The fixed seed gives the same bytes in every run, so a row can state a firm result for them.
QByteArray RandomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes) {
        b = static_cast<char>(random.bounded(256));
    }
    return bytes;
}

// The lines a reader must see: every line end is LF or CR LF, the last line
// may have none.
qsizetype LineCount(const QByteArray& bytes) {
    // A last line without an end counts as one more: "a\rb\r\r\nc\nd" has two LFs and ends in "d",
    // so three lines; "\r\n" is one line and no bytes are none.
    return bytes.isEmpty() ? 0 : bytes.count('\n') + (bytes.endsWith('\n') ? 0 : 1);
}

const QString kBundled = QStringLiteral("/opt/ob/ORFA.EXE");
// The eight-byte pattern repeated 1310720 times, exactly 10485760 bytes with no line end, so it is
// a single line wherever it is put.
const QByteArray kTenMegabytes = QByteArray("d4r4m4f4").repeated(10 * 1024 * 1024 / 8);

}  // namespace

// Settings files and documents that are missing, empty, cut short, overlong,
// binary, not CP932 or huge: reading never fails outright, keeps what it can,
// and the next save is sound.
class TestBadFiles : public QObject {
    Q_OBJECT

  private slots:
    void settingsFile_data();
    void settingsFile();
    void document_data();
    void document();
    void hugeDocument();

  private:
    QString newFolder();
    QTemporaryDir m_dir;
    int m_folders = 0;
};

// The counter is raised before use, so the folders are "1", "2" and so on. A begin.ini of an
// earlier row would otherwise turn the "missing" row into one with a file.
QString TestBadFiles::newFolder() {
    const QString folder = m_dir.filePath(QString::number(++m_folders));
    QDir().mkpath(folder);
    return folder;
}

void TestBadFiles::settingsFile_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("bytes");
    // Null when the row's bytes give no text worth stating.
    QTest::addColumn<QString>("playerPath");
    QTest::addColumn<QString>("pValue");

    const QList<QByteArray> thirteen = {"/usr/lib/orfa/ORFA.EXE",
                                        "96",
                                        "14",
                                        "d4",
                                        "r4",
                                        "m4",
                                        "f4",
                                        "s4",
                                        "l4",
                                        "c4",
                                        "<d4>",
                                        "'Am'4",
                                        "\x84\xab"};
    // Without a file the path handed to LoadSettings and the P number 120 are expected.
    QTest::newRow("missing") << false << QByteArray() << kBundled << QStringLiteral("120");
    QTest::newRow("empty") << true << QByteArray() << QString() << QString();
    QTest::newRow("short, last line without end")
        << true << QByteArray("C:\\ORFA.EXE\r\n100") << QStringLiteral("C:\\ORFA.EXE")
        << QStringLiteral("100");
    // Thirteen lines and twenty more. The surplus must not count as malformed, and the next save
    // drops it.
    QList<QByteArray> longer = thirteen;
    for (int i = 0; i < 20; ++i) {
        longer.append("extra " + QByteArray::number(i));
    }
    QTest::newRow("long") << true << CrLfLines(longer) << QStringLiteral("/usr/lib/orfa/ORFA.EXE")
                          << QStringLiteral("96");
    QTest::newRow("binary") << true << RandomBytes(4096, 7) << QString() << QString();
    // The explicit length is needed because the literal starts with a NUL. Only the CR directly
    // before the LF belongs to the line end, so the first line keeps its other CR: 00 01 1a 0d.
    // With the second line and the eleven from mid(2) the file has its thirteen lines.
    QTest::newRow("control bytes")
        << true << QByteArray("\x00\x01\x1a\r\r\n\x7f\x1b\r\n", 10) + CrLfLines(thirteen.mid(2))
        << QString::fromLatin1("\x00\x01\x1a\r", 4) << QString::fromLatin1("\x7f\x1b");
    // Bytes that do not decode vanish from the settings' text: the path keeps the two backslashes
    // around them, and "1", FF, "20" reads as 120. That literal is split because "\xff20" would be
    // read as one long hex escape.
    QTest::newRow("bytes that are not CP932")
        << true
        << CrLfLines({"C:\\\x80\xa0\xfd\\ORFA.EXE",
                      "1\xff"
                      "20",
                      "\x81"}) +
               CrLfLines(thirteen.mid(3))
        << QStringLiteral("C:\\\\ORFA.EXE") << QStringLiteral("120");
    QTest::newRow("UTF-8") << true
                           << CrLfLines({QStringLiteral("/opt/オルファ/ORFA.EXE").toUtf8(), "96",
                                         "", QStringLiteral("ドレミ┃").toUtf8()})
                           << QString() << QStringLiteral("96");
    // Index 3 is the first phrase, after the path, the P number and the font size; an overlong
    // line there must not disturb the lines before it.
    QList<QByteArray> tenMegabyteLine = thirteen;
    tenMegabyteLine[3] = kTenMegabytes;
    QTest::newRow("10 MB phrase line")
        << true << CrLfLines(tenMegabyteLine) << QStringLiteral("/usr/lib/orfa/ORFA.EXE")
        << QStringLiteral("96");
    // Read up to the most bytes a line keeps.
    QTest::newRow("10 MB first line without end")
        << true << kTenMegabytes << QString::fromLatin1(kTenMegabytes.left(Module1::kMaxLineBytes))
        << QString();
}

void TestBadFiles::settingsFile() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, playerPath);
    QFETCH(QString, pValue);

    const QString folder = newFolder();
    const QString path = folder + QStringLiteral("/begin.ini");
    if (exists) {
        QVERIFY(WriteBytes(path, bytes));
    }
    Module1 settings;
    FakeSettingsHost host;
    const SettingsLoadResult loaded = LoadSettings(settings, host, folder, kBundled);
    QCOMPARE(loaded.fileFound, exists);
    // A null path skips both comparisons; such a row still checks the flags and the saved bytes.
    if (!playerPath.isNull()) {
        QCOMPARE(settings.PlayerPath, playerPath);
        QCOMPARE(host.PValue, pValue);
    }
    QCOMPARE(host.PBox, host.PValue);
    const QList<QByteArray> lines = SplitAnsiLines(bytes);
    bool overlong = false;
    // Only the first thirteen lines can be overlong, and a line of exactly kMaxLineBytes still
    // fits.
    for (qsizetype k = 0; k < std::min<qsizetype>(lines.size(), Module1::kLineCount); ++k) {
        overlong = overlong || lines[k].size() > Module1::kMaxLineBytes;
    }
    // A missing file is not malformed. An existing one is when it has fewer than thirteen lines,
    // holds bytes that do not decode, or has an overlong line among those read.
    QCOMPARE(loaded.malformed, exists && (lines.size() < Module1::kLineCount ||
                                          ReadAnsiLines(path).malformed || overlong));

    // A run that changes nothing keeps the thirteen lines' bytes, whatever they
    // are, as far as a line is read.
    QVERIFY(SaveSettings(settings, host, folder).ok());
    // Lines the file lacks are saved as empty ones, and every end becomes CR LF. The "short" row
    // thus keeps its two lines, the second now ended, followed by eleven bare CR LFs.
    QByteArray kept;
    for (int k = 0; k < Module1::kLineCount; ++k) {
        kept +=
            (exists && k < lines.size() ? lines[k].left(Module1::kMaxLineBytes) : QByteArray()) +
            "\r\n";
    }
    if (exists) {
        QCOMPARE(ReadBytes(path), kept);
    }

    // An edited phrase is written from its text; the file has thirteen lines.
    host.Phrases[4] = QStringLiteral("ドレミ┃d4");
    QVERIFY(SaveSettings(settings, host, folder).ok());
    const QByteArray saved = ReadBytes(path);
    QVERIFY(saved.endsWith("\r\n"));
    const QList<QByteArray> savedLines = SplitAnsiLines(saved);
    QCOMPARE(savedLines.size(), Module1::kLineCount);
    QCOMPARE(DecodeAnsi(savedLines[7]), host.Phrases[4]);
    if (exists) {
        // Editing one phrase must leave the other twelve lines at their old bytes, even those that
        // do not decode.
        QList<QByteArray> expected = SplitAnsiLines(kept);
        expected[7] = savedLines[7];
        QCOMPARE(savedLines, expected);
    } else {
        QCOMPARE(DecodeAnsi(savedLines[0]), kBundled);
        QCOMPARE(savedLines[1], QByteArray("120"));
    }
}

void TestBadFiles::document_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("malformed");

    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("one line end") << QByteArray("\r\n") << false;
    QTest::newRow("binary") << RandomBytes(256 * 1024, 11) << true;
    QTest::newRow("NUL bytes") << QByteArray("d4\0r4\r\n\0\0\r\n\0", 11) << false;
    QTest::newRow("UTF-8") << QStringLiteral("ドレミ┃d4 〜\r\n♪\n").toUtf8() << true;
    // The six UTF-16 units are 12 bytes. Their zero bytes alone would be accepted; the byte order
    // mark is what CP932 cannot decode.
    QTest::newRow("UTF-16 with byte order mark")
        << QByteArray("\xff\xfe") + QByteArray(reinterpret_cast<const char*>(u"d4\r\nr4"), 12)
        << true;
    // EC is no half-width kana but a lead byte, and its pair with A5 has no character in CP932;
    // the next row leaves that pair out.
    QTest::newRow("EUC-JP") << QByteArray("\xa5\xc9\xa5\xec\xa5\xdf\r\n") << true;
    // Read as half-width kana: the wrong characters, but they save as the same bytes.
    QTest::newRow("EUC-JP kana only") << QByteArray("\xa5\xc9\xa5\xdf\r\n") << false;
    // A lead byte must not swallow the CR LF after it: two lines are expected, each ending in a
    // broken character.
    QTest::newRow("lead byte before the line end") << QByteArray("d4\x82\r\nr4\x82") << true;
    QTest::newRow("CR alone, mixed ends") << QByteArray("a\rb\r\r\nc\nd") << false;
}

// A file opens as its lines, CR LF after each; saving the opened text either
// writes it whole (one CR LF more at the end) or, when bytes were not CP932,
// refuses, naming the stand-in character, and leaves the file as it was.
void TestBadFiles::document() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, malformed);

    const QString path = newFolder() + QStringLiteral("/song.mus");
    QVERIFY(WriteBytes(path, bytes));
    const AnsiLines read = ReadAnsiLines(path);
    QVERIFY(read.ok());
    QCOMPARE(read.malformed, malformed);
    QCOMPARE(read.lines.size(), LineCount(bytes));
    QString text;
    for (const QString& line : read.lines) {
        QVERIFY(!line.contains(u'\n'));
        text += line + QStringLiteral("\r\n");
    }
    // Decoding gives at most one UTF-16 unit per byte; the rest of the allowance is the CR LF
    // added to each line.
    QVERIFY(text.size() <= bytes.size() + 2 * read.lines.size());

    // The whole text goes in as one list element with its line ends inside, and the writer ends
    // that element with a further CR LF. Read again, this shows as one empty line at the end, even
    // for an empty document.
    const FileResult saved = WriteAnsiLines(path, {text});
    QCOMPARE(saved.ok(), !malformed);
    if (malformed) {
        QVERIFY2(saved.error.contains(QChar(QChar::ReplacementCharacter)), qPrintable(saved.error));
        QCOMPARE(ReadBytes(path), bytes);
    } else {
        const AnsiLines again = ReadAnsiLines(path);
        QCOMPARE(again.lines, read.lines + QStringList{QString()});
    }
}

void TestBadFiles::hugeDocument() {
    const QByteArray pattern =
        EncodeAnsi(QStringLiteral("┃d4r4m4f4 ドレミ 'Am'4 [d4m4s4]4 <c2>\r\n")).bytes;
    QVERIFY(!pattern.isEmpty());
    // Rounded down to whole lines. The halves are taken as repeats / 2 and the remainder, so an
    // odd count loses no line: of 5, two come before the "lf" line and three after, which puts
    // "lf" at index 2 among 7 lines.
    const qsizetype repeats = 50 * 1024 * 1024 / pattern.size();
    const QString path = newFolder() + QStringLiteral("/huge.mus");
    {
        // A bare LF in the middle and a last line without an end.
        const QByteArray bytes = pattern.repeated(repeats / 2) + "lf\n" +
                                 pattern.repeated(repeats - repeats / 2) + "last";
        QVERIFY(WriteBytes(path, bytes));
    }
    // Declared outside the block so that the list of lines is freed before the copy is written.
    QString text;
    {
        const AnsiLines read = ReadAnsiLines(path);
        QVERIFY(read.ok());
        QVERIFY(!read.malformed);
        QCOMPARE(read.lines.size(), repeats + 2);
        QCOMPARE(read.lines[repeats / 2], QStringLiteral("lf"));
        QCOMPARE(read.lines.last(), QStringLiteral("last"));
        QCOMPARE(read.lines.first(), DecodeAnsi(pattern.chopped(2)));
        // Summed first so that the text is allocated once instead of growing through several large
        // buffers.
        qsizetype length = 0;
        for (const QString& l : read.lines) {
            length += l.size() + 2;
        }
        text.reserve(length);
        for (const QString& l : read.lines) {
            text += l;
            text += QStringLiteral("\r\n");
        }
    }
    const QString copy = newFolder() + QStringLiteral("/copy.mus");
    QVERIFY(WriteAnsiLines(copy, {text}).ok());
    text.clear();
    // The bare LF has become CR LF. "last" gets one CR LF from the joining above and a second from
    // the writer.
    const QByteArray expected = pattern.repeated(repeats / 2) + "lf\r\n" +
                                pattern.repeated(repeats - repeats / 2) + "last\r\n\r\n";
    QVERIFY(ReadBytes(copy) == expected);
}

}  // namespace ob

// No application object is created; the tests need only files and text conversion.
QTEST_APPLESS_MAIN(ob::TestBadFiles)
#include "tst_bad_files.moc"
