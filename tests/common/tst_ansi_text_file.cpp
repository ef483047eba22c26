/*
 * Checks the conversion between text and CP932 bytes, first in memory and then through whole
 * files. Each slot ending in _data fills a table, and Qt Test runs the slot of the same name once
 * for each row, so column names and types must match the QFETCH lines. The in-memory tests call
 * EncodeAnsi and DecodeAnsi directly. The file tests pass lists of lines through WriteAnsiLines
 * and ReadAnsiLines, and use ReadBytes and WriteBytes where the exact bytes on disk matter. They
 * share one temporary directory and stay apart only by using different file names.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "common/ansi_text_file.h"
#include "tests/support/ansi_lines.h"
#include "tests/support/test_files.h"

namespace ob {

using test::AnsiLines;
using test::ReadAnsiLines;
using test::ReadBytes;
using test::WriteBytes;

namespace {}  // namespace

// CP932 text files: the bytes every file of the system is made of.
class TestAnsiTextFile : public QObject {
    Q_OBJECT

  private slots:
    void roundTrip_data();
    void roundTrip();
    void everyCharacterRoundTrips();
    void encodeOnly_data();
    void encodeOnly();
    void decodeOnly_data();
    void decodeOnly();
    void unencodable_data();
    void unencodable();
    void malformedBytes_data();
    void malformedBytes();
    void readLines_data();
    void readLines();
    void readFailure();
    void writeLines_data();
    void writeLines();
    void unencodableWriteKeepsOldFile();
    void writeFailure_data();
    void writeFailure();
    void writeReplacesLongerFile();

  private:
    // Lives as long as the test object, so files stay from one test or row to the next. No test
    // may create "none.txt" or the folder "no" here, since the failure tests need them missing.
    QTemporaryDir m_dir;
};

// Characters whose CP932 form matters: the bar mark, the NEC and IBM extensions,
// the characters where CP932 and plain Shift_JIS part, half-width kana, and the
// control codes that other converters swap.
void TestAnsiTextFile::roundTrip_data() {
    // Rows are checked in both directions, so a row belongs here only if its bytes are the ones
    // the encoder picks. Pairs that are read but written otherwise go into decodeOnly_data().
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("bar mark") << QString::fromUtf8("┃") << QByteArray::fromHex("84ab");
    QTest::newRow("circled one") << QString::fromUtf8("①") << QByteArray::fromHex("8740");
    QTest::newRow("roman numeral") << QString::fromUtf8("Ⅲ") << QByteArray::fromHex("8756");
    QTest::newRow("full-width not sign") << QString::fromUtf8("￢") << QByteArray::fromHex("81ca");
    QTest::newRow("full-width tilde") << QString::fromUtf8("～") << QByteArray::fromHex("8160");
    QTest::newRow("full-width minus") << QString::fromUtf8("－") << QByteArray::fromHex("817c");
    QTest::newRow("because") << QString::fromUtf8("∵") << QByteArray::fromHex("81e6");
    QTest::newRow("IBM extension") << QString::fromUtf8("髙") << QByteArray::fromHex("fbfc");
    // Six characters give six bytes: the voicing marks (de) stay characters of their own and are
    // not joined to the kana before them.
    QTest::newRow("half-width kana")
        << QString::fromUtf8("ﾋﾞｷﾞﾅｰ") << QByteArray::fromHex("cbdeb7dec5b0");
    // The last pair is 83 41, whose second byte alone would be an ASCII "A". The decoder has to
    // take it together with its lead byte.
    QTest::newRow("kanji and kana")
        << QString::fromUtf8("変換ア") << QByteArray::fromHex("95cf8aB78341");
    // Some Shift_JIS tables read 5C as a yen sign and 7E as an overline; here both must stay
    // ASCII.
    QTest::newRow("backslash") << "\\" << QByteArray("\\");
    QTest::newRow("tilde") << "~" << QByteArray("~");
    QTest::newRow("control codes as themselves")
        << QString::fromLatin1("\x1a\x1c\x7f") << QByteArray("\x1a\x1c\x7f");
    QTest::newRow("ascii MML") << "P120 [d4m4]4" << QByteArray("P120 [d4m4]4");
    QTest::newRow("empty") << "" << QByteArray();
}

void TestAnsiTextFile::roundTrip() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    const AnsiEncodeResult encoded = EncodeAnsi(text);
    QVERIFY(encoded.ok());
    QCOMPARE(encoded.bytes.toHex(), bytes.toHex());
    // Starts as true, so the check below passes only if DecodeAnsi clears the flag itself for good
    // input.
    bool malformed = true;
    QCOMPARE(DecodeAnsi(bytes, &malformed), text);
    QVERIFY(!malformed);
}

// Every character CP932 reads is one it writes again (perhaps as its preferred
// bytes), and the count of characters is the code page's.
void TestAnsiTextFile::everyCharacterRoundTrips() {
    int characters = 0;
    for (int lead = 0; lead < 256; ++lead) {
        const bool isLead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
        // For a lead byte this tries the 189 trail values from 40 to FC. For any other byte, start
        // and end are both 256, so the body runs just once and the trail is not used.
        for (int trail = isLead ? 0x40 : 256; trail <= (isLead ? 0xFC : 256); ++trail) {
            QByteArray bytes(1, static_cast<char>(lead));
            if (isLead) {
                bytes.append(static_cast<char>(trail));
            }
            bool malformed = false;
            const QString text = DecodeAnsi(bytes, &malformed);
            // A malformed result means that the byte or pair has no character, so it is left out
            // of the count. Of the 196 bytes that are not lead bytes, 191 must remain for the
            // total to come out: 80, A0, FD, FE and FF drop out.
            if (malformed) {
                continue;
            }
            ++characters;
            // Each character must fit in one UTF-16 unit, and a pair must not fall apart into two
            // characters.
            QCOMPARE(text.size(), 1);
            const AnsiEncodeResult encoded = EncodeAnsi(text);
            QVERIFY2(encoded.ok(), bytes.toHex().constData());
            // Text is compared here, not bytes, because some characters have several codes: 87 90
            // reads as ≒, which is written with another pair.
            QCOMPARE(DecodeAnsi(encoded.bytes), text);
        }
    }
    // 128 ASCII, 63 half-width kana, 7724 double-byte characters with the NEC and
    // IBM extensions and 1880 user-defined ones.
    QCOMPARE(characters, 128 + 63 + 7724 + 1880);
}

// Characters that are the same JIS character as a CP932 one under the other
// common mapping (what an input method on Linux types for the wave dash) are
// written as that character; the file then reads back as the CP932 form.
void TestAnsiTextFile::encodeOnly_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // Needed because the original text does not come back: two characters share the same bytes,
    // and the decoder can return only one of them.
    QTest::addColumn<QString>("readBack");

    // U+301C goes out as 81 60, the pair that roundTrip_data() ties to the full-width tilde
    // U+FF5E, so that is what is read back.
    QTest::newRow("wave dash") << QString::fromUtf8("〜") << QByteArray::fromHex("8160")
                               << QString::fromUtf8("～");
    QTest::newRow("minus sign") << QString::fromUtf8("−") << QByteArray::fromHex("817c")
                                << QString::fromUtf8("－");
    // The yen sign becomes the single byte 5C, which is read back as a backslash.
    QTest::newRow("yen sign") << QString::fromUtf8("¥") << QByteArray("\\") << "\\";
}

void TestAnsiTextFile::encodeOnly() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, readBack);
    const AnsiEncodeResult encoded = EncodeAnsi(text);
    QVERIFY(encoded.ok());
    QCOMPARE(encoded.bytes.toHex(), bytes.toHex());
    QCOMPARE(DecodeAnsi(encoded.bytes), readBack);
}

// Byte pairs CP932 reads though it writes the same character otherwise.
void TestAnsiTextFile::decodeOnly_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // The same character also has a code in the IBM rows, so these bytes would not survive being
    // read and written again.
    QTest::newRow("NEC-selected IBM extension")
        << QByteArray::fromHex("ed40") << QString::fromUtf8("纊");
    QTest::newRow("NEC row 13 nearly equal")
        << QByteArray::fromHex("8790") << QString::fromUtf8("≒");
}

void TestAnsiTextFile::decodeOnly() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    bool malformed = true;
    QCOMPARE(DecodeAnsi(bytes, &malformed), text);
    QVERIFY(!malformed);
}

void TestAnsiTextFile::unencodable_data() {
    QTest::addColumn<QString>("text");
    // Holds the whole character that is to be reported. An emoji takes two UTF-16 units, and half
    // of it would not match.
    QTest::addColumn<QString>("first");

    QTest::newRow("emoji") << QString::fromUtf8("😀") << QString::fromUtf8("😀");
    QTest::newRow("first of two, after text")
        << QString::fromUtf8("d4┃😀r4😃") << QString::fromUtf8("😀");
    QTest::newRow("accented letter") << QString::fromUtf8("café") << QString::fromUtf8("é");
    QTest::newRow("hangul") << QString::fromUtf8("한") << QString::fromUtf8("한");
    // This is the character DecodeAnsi puts in place of malformed bytes, so text read from a
    // damaged file cannot be written back unnoticed.
    QTest::newRow("replacement character") << QString(QChar(0xFFFD)) << QString(QChar(0xFFFD));
    // Only the surrogate is reported; the "a" after it must not be taken for its second half.
    QTest::newRow("lone surrogate") << QString(QChar(0xD83D)) + u'a' << QString(QChar(0xD83D));
    // iconv would drop this one silently.
    QTest::newRow("tag character")
        << QString::fromUtf8("d4\U000E0041r4") << QString::fromUtf8("\U000E0041");
}

void TestAnsiTextFile::unencodable() {
    QFETCH(QString, text);
    QFETCH(QString, first);

    const AnsiEncodeResult encoded = EncodeAnsi(text);
    QVERIFY(!encoded.ok());
    QCOMPARE(encoded.firstUnencodable, first);
    // No row contains a question mark, so one in the bytes could only be a substitute for the lost
    // character. New rows must keep to this.
    QVERIFY(!encoded.bytes.contains('?'));

    // The good item comes first to show that failedItem is an index counted from zero, here 1, and
    // not just a default of 0.
    const AnsiEncodeResult lines = EncodeAnsiLines({QStringLiteral("ok"), text});
    QVERIFY(!lines.ok());
    QCOMPARE(lines.failedItem, 1);
    QCOMPARE(lines.firstUnencodable, first);
    QVERIFY(lines.error.contains(first));
}

void TestAnsiTextFile::malformedBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    const QString bad(QChar(0xFFFD));
    QTest::newRow("byte 0x80") << QByteArray("\x80") << bad;
    // The literal is split because "\xffb" would be read as one long hex escape.
    QTest::newRow("byte 0xFF inside") << QByteArray(
                                             "a\xff"
                                             "b")
                                      << "a" + bad + "b";
    QTest::newRow("lead byte at the end") << QByteArray("d4\x82") << "d4" + bad;
    // A blank (20) is below the lowest trail byte 40, so only the lead byte is replaced and the
    // blank survives.
    QTest::newRow("lead byte before a blank") << QByteArray("\x81 4") << bad + " 4";
    // 85 40 has the form of a pair but no character, so both bytes together give one replacement.
    // Replacing the lead byte alone would leave a stray "@" (40).
    QTest::newRow("unassigned pair is one character")
        << QByteArray::fromHex("854084ab") << bad + QString::fromUtf8("┃");
}

void TestAnsiTextFile::malformedBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    bool malformed = false;
    QCOMPARE(DecodeAnsi(bytes, &malformed), text);
    QVERIFY(malformed);
}

// LF ends a line and takes one CR directly before it along. Text after the last LF counts as a
// line only if there is some, so "a\r\nb" and "a\r\nb\r\n" both give two lines.
void TestAnsiTextFile::readLines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("malformed");

    QTest::newRow("empty file") << QByteArray() << QStringList() << false;
    QTest::newRow("one line without end") << QByteArray("a") << QStringList{"a"} << false;
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"} << false;
    QTest::newRow("last line without end")
        << QByteArray("a\r\nb") << QStringList{"a", "b"} << false;
    QTest::newRow("bare LF") << QByteArray("a\nb\n") << QStringList{"a", "b"} << false;
    QTest::newRow("mixed ends") << QByteArray("a\r\nb\nc") << QStringList{"a", "b", "c"} << false;
    QTest::newRow("one empty line") << QByteArray("\r\n") << QStringList{""} << false;
    QTest::newRow("empty lines") << QByteArray("\r\n\r\n\n") << QStringList{"", "", ""} << false;
    // Only the CR next to the LF belongs to the line end. Of "a\rb\r\r\n" the text "a\rb\r" is
    // left.
    QTest::newRow("a bare CR stays in the line")
        << QByteArray("a\rb\r\r\n") << QStringList{"a\rb\r"} << false;
    QTest::newRow("CP932 lines") << QByteArray::fromHex("50313230") + "\r\n" +
                                        QByteArray::fromHex("84ab6434") + "\r\n"
                                 << QStringList{"P120", QString::fromUtf8("┃d4")} << false;
    QTest::newRow("malformed line among good ones")
        << QByteArray("a\r\n\xff\r\n\x84\xab")
        << QStringList{"a", QString(QChar(0xFFFD)), QString::fromUtf8("┃")} << true;
}

void TestAnsiTextFile::readLines() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QFETCH(bool, malformed);

    const QString path = m_dir.filePath(QStringLiteral("read.txt"));
    QVERIFY(WriteBytes(path, bytes));
    const AnsiLines read = ReadAnsiLines(path);
    // Holds for the malformed row too: bad bytes set a flag but do not make the reading fail.
    QVERIFY(read.ok());
    QCOMPARE(read.lines, lines);
    QCOMPARE(read.malformed, malformed);

    // Splitting the raw bytes must find as many lines as reading the file does.
    QList<QByteArray> raw = SplitAnsiLines(bytes);
    QCOMPARE(raw.size(), lines.size());
}

void TestAnsiTextFile::readFailure() {
    const AnsiLines missing = ReadAnsiLines(m_dir.filePath(QStringLiteral("none.txt")));
    QVERIFY(!missing.ok());
    QVERIFY(missing.lines.isEmpty());
    QVERIFY(!missing.error.isEmpty());

    // A folder has to give an error; taken for an empty file it would be ok with no lines.
    const AnsiLines folder = ReadAnsiLines(m_dir.path());
    QVERIFY(!folder.ok());
    QVERIFY(!folder.error.isEmpty());
}

// Each item is followed by CR LF, the last one too. That keeps an empty list (no bytes) apart from
// a list with one empty item (two bytes).
void TestAnsiTextFile::writeLines_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("nothing") << QStringList() << QByteArray();
    QTest::newRow("one empty item") << QStringList{""} << QByteArray("\r\n");
    // The literal is split after \xab because the "d4" behind it would count as more hex digits.
    QTest::newRow("play file") << QStringList{"P120", QString::fromUtf8("┃d4   ┃")}
                               << QByteArray(
                                      "P120\r\n\x84\xab"
                                      "d4   \x84\xab\r\n");
    QTest::newRow("empty items keep their place")
        << QStringList{"", "a", ""} << QByteArray("\r\na\r\n\r\n");
}

void TestAnsiTextFile::writeLines() {
    QFETCH(QStringList, items);
    QFETCH(QByteArray, bytes);

    const QString path = m_dir.filePath(QStringLiteral("write.txt"));
    const FileResult written = WriteAnsiLines(path, items);
    QVERIFY2(written.ok(), qPrintable(written.error));
    QCOMPARE(ReadBytes(path).toHex(), bytes.toHex());
    QCOMPARE(ReadAnsiLines(path).lines, items);
}

void TestAnsiTextFile::unencodableWriteKeepsOldFile() {
    const QString path = m_dir.filePath(QStringLiteral("keep.txt"));
    QVERIFY(WriteAnsiLines(path, {QStringLiteral("old")}).ok());

    // The bad item comes second on purpose: a writer that saved item by item would already have
    // replaced "old" with "new" when it failed.
    const FileResult written =
        WriteAnsiLines(path, {QStringLiteral("new"), QString::fromUtf8("d4😀")});
    QVERIFY(!written.ok());
    QVERIFY2(written.error.contains(QString::fromUtf8("😀")), qPrintable(written.error));
    QCOMPARE(ReadBytes(path), QByteArray("old\r\n"));
}

// Root passes every permission check, so the failures are made of paths no one
// can write: below a regular file, or a folder in the file's place.
void TestAnsiTextFile::writeFailure_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reasonPart");

    QTest::newRow("parent is a file")
        << QStringLiteral("plain.txt/child.txt") << QString::fromUtf8("フォルダー");
    // WriteAnsiLines must not create missing parent folders.
    QTest::newRow("parent missing")
        << QStringLiteral("no/such/child.txt") << QString::fromUtf8("フォルダー");
    QTest::newRow("target is a folder")
        << QStringLiteral("folder") << QString::fromUtf8("フォルダー");
}

void TestAnsiTextFile::writeFailure() {
    QFETCH(QString, path);
    QFETCH(QString, reasonPart);

    // Runs again for each row in the same directory, so the setup must bear repeating: mkpath()
    // also succeeds when the folder is already there.
    QVERIFY(WriteBytes(m_dir.filePath(QStringLiteral("plain.txt")), "plain"));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));

    const FileResult written = WriteAnsiLines(m_dir.filePath(path), {QStringLiteral("x")});
    QVERIFY(!written.ok());
    QVERIFY2(written.error.contains(reasonPart), qPrintable(written.error));
    // A failed write must leave both obstacles as they were.
    QCOMPARE(ReadBytes(m_dir.filePath(QStringLiteral("plain.txt"))), QByteArray("plain"));
    QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("folder"))).isDir());
}

void TestAnsiTextFile::writeReplacesLongerFile() {
    const QString path = m_dir.filePath(QStringLiteral("replace.txt"));
    // The new content is only 5 bytes long, so a writer that did not cut the file would leave 995
    // old bytes behind it.
    QVERIFY(WriteBytes(path, QByteArray(1000, 'x')));
    QVERIFY(WriteAnsiLines(path, {QStringLiteral("P80")}).ok());
    QCOMPARE(ReadBytes(path), QByteArray("P80\r\n"));
}

}  // namespace ob

QTEST_APPLESS_MAIN(ob::TestAnsiTextFile)
#include "tst_ansi_text_file.moc"
