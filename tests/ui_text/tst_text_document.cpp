/*
 * Checks how a document path becomes a window caption, how files turn into editor text and back,
 * and which files or texts are refused. Reading turns CP932 bytes into text whose lines all end in
 * a line feed; writing does the reverse and adds one more line end. The two are therefore not
 * exact opposites, and a text grows by one line end with each save and open. Most tests place
 * bytes with WriteBytes() or inspect them with ReadBytes(), so each direction is checked without
 * relying on the other.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "tests/support/test_files.h"
#include "ui/text/document_file.h"

namespace ob {

using test::ReadBytes;
using test::WriteBytes;

namespace {

const QString kPrefix = QStringLiteral("曲名　■ ");
const QString kSuffix = QStringLiteral(" ■");

}  // namespace

class TestTextDocument : public QObject {
    Q_OBJECT

  private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void caption_data();
    void caption();

    void readsLinesWithLineEnds_data();
    void readsLinesWithLineEnds();
    void writesTextAndOneLineEnd_data();
    void writesTextAndOneLineEnd();
    void everySaveAndOpenAddsOneLineEnd();
    void japaneseTextRoundTrips();
    void unencodableTextIsRefusedAndOldFileKept();
    void malformedBytesAreMarked();
    void sizeLimitIsCheckedBeforeReading();
    void missingPathsAreNotRead();

  private:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // One folder serves all the tests. Each test uses file names of its own, and "none.mus" must
    // not be created by any of them.
    QTemporaryDir m_dir;
};

// The caption takes what follows the last slash and drops its final four characters, whatever they
// are: "kaeru.mus" gives "kaeru", and "mysong" gives "my". A name shorter than four characters
// gives no caption at all.
void TestTextDocument::caption_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("mus") << "/home/user/songs/kaeru.mus"
                         << std::optional<QString>(kPrefix + "kaeru" + kSuffix);
    QTest::newRow("txt") << "/mml/test.txt" << std::optional<QString>(kPrefix + "test" + kSuffix);
    // Exactly four characters leave an empty name, which still makes a caption; the three in the
    // next row do not.
    QTest::newRow("four characters") << "/mml/a.mu" << std::optional<QString>(kPrefix + kSuffix);
    QTest::newRow("three characters") << "/mml/a.m" << std::optional<QString>();
    QTest::newRow("no extension, six")
        << "/mml/mysong" << std::optional<QString>(kPrefix + "my" + kSuffix);
    QTest::newRow("no extension, four") << "/mml/test" << std::optional<QString>(kPrefix + kSuffix);
    QTest::newRow("no folder") << "kaeru.mus"
                               << std::optional<QString>(kPrefix + "kaeru" + kSuffix);
    QTest::newRow("japanese") << "/曲/かえるの歌.mus"
                              << std::optional<QString>(kPrefix + "かえるの歌" + kSuffix);
    // Only the end of the name is cut, so earlier dots stay, and dots in folder names play no
    // part.
    QTest::newRow("dots inside") << "/a.b/x.y.mus"
                                 << std::optional<QString>(kPrefix + "x.y" + kSuffix);
    // Nothing follows the last slash, so this counts as a name that is too short.
    QTest::newRow("folder only") << "/mml/" << std::optional<QString>();
    QTest::newRow("empty") << "" << std::optional<QString>();
    // A backslash is an ordinary character of a file name here.
    QTest::newRow("backslash") << "C:\\mml\\b.mus"
                               << std::optional<QString>(kPrefix + "C:\\mml\\b" + kSuffix);
}

void TestTextDocument::caption() {
    QFETCH(QString, path);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(DocumentCaption(path), expected);
}

// Lines are split at LF, one CR directly before it is dropped, and each line gets a line feed,
// even a last line that had none.
void TestTextDocument::readsLinesWithLineEnds_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("CR LF") << QByteArray("abc\r\ndef\r\n") << "abc\ndef\n";
    QTest::newRow("no final line end") << QByteArray("abc\r\ndef") << "abc\ndef\n";
    QTest::newRow("LF only") << QByteArray("abc\ndef\n") << "abc\ndef\n";
    QTest::newRow("empty lines") << QByteArray("\r\n\r\nx\r\n") << "\n\nx\n";
    QTest::newRow("one line end") << QByteArray("\r\n") << "\n";
    // No bytes means no lines, so no line end is added here.
    QTest::newRow("empty file") << QByteArray() << "";
    QTest::newRow("a CR alone stays") << QByteArray("a\rb\r\n") << "a\rb\n";
    // Only the CR next to the LF belongs to the line end; the first one is kept as text.
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\n") << "a\r\n";
    // No LF follows this CR, so it stays as text and the missing line feed is added after it.
    QTest::newRow("CR at the end") << QByteArray("a\r") << "a\r\n";
    QTest::newRow("mixed ends") << QByteArray("a\nb\r\n\nc") << "a\nb\n\nc\n";
}

void TestTextDocument::readsLinesWithLineEnds() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    // The local variable hides the member function of the same name, hence the explicit this.
    const QString path = this->path("in.mus");
    QVERIFY(WriteBytes(path, bytes));
    const DocumentReadResult read = ReadDocument(path);
    QCOMPARE(read.status, DocumentReadStatus::Read);
    QCOMPARE(read.text, expected);
    QVERIFY(!read.malformed);
}

// Each line feed becomes CR LF, and one CR LF is added at the end whether or not the text already
// ends with a break. "abc" and a break therefore give two line ends, and an empty text gives one.
void TestTextDocument::writesTextAndOneLineEnd_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("one line") << "abc" << QByteArray("abc\r\n");
    QTest::newRow("two lines") << "abc\ndef" << QByteArray("abc\r\ndef\r\n");
    QTest::newRow("ends with a break") << "abc\n" << QByteArray("abc\r\n\r\n");
    QTest::newRow("empty") << "" << QByteArray("\r\n");
}

void TestTextDocument::writesTextAndOneLineEnd() {
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    const QString path = this->path("out.txt");
    const FileResult written = WriteDocument(path, text);
    QVERIFY2(written.ok(), qPrintable(written.error));
    QCOMPARE(ReadBytes(path), expected);
}

// "cde" is written as "cde" and CR LF, and reads back with one line feed. Writing that text gives
// two line ends, and the third round gives three.
void TestTextDocument::everySaveAndOpenAddsOneLineEnd() {
    const QString path = this->path("cycle.mus");
    QString text = QStringLiteral("cde");
    for (const char* expected : {"cde\n", "cde\n\n", "cde\n\n\n"}) {
        QVERIFY(WriteDocument(path, text).ok());
        text = ReadDocument(path).text;
        QCOMPARE(text, QString::fromLatin1(expected));
    }
}

void TestTextDocument::japaneseTextRoundTrips() {
    const QString path = this->path("jp.mus");
    const QString text = QStringLiteral("かえるの歌\n┃d4m4f4s4┃");
    QVERIFY(WriteDocument(path, text).ok());
    const QByteArray bytes = ReadBytes(path);
    // "┃" is 0x84 0xAB in CP932; "か" is 0x82 0xA9.
    QVERIFY(bytes.startsWith("\x82\xa9"));
    // The literal is split because a hex escape takes in all the hex digits that follow, and the
    // "d4" would otherwise become part of it.
    QVERIFY(
        bytes.contains("\x84\xab"
                       "d4"));
    QVERIFY(bytes.endsWith("\x84\xab\r\n"));
    const DocumentReadResult read = ReadDocument(path);
    // The extra line feed is the one added by the save.
    QCOMPARE(read.text, text + u'\n');
    QVERIFY(!read.malformed);
}

void TestTextDocument::unencodableTextIsRefusedAndOldFileKept() {
    const QString path = this->path("keep.mus");
    QVERIFY(WriteBytes(path, "old\r\n"));
    // The note has no CP932 form, so the whole text is refused, including the parts that could be
    // written. The message has to show both the character and its code point.
    const FileResult written = WriteDocument(path, QStringLiteral("ab\n🎵c"));
    QVERIFY(!written.ok());
    QVERIFY2(written.error.contains(QStringLiteral("🎵")), qPrintable(written.error));
    QVERIFY2(written.error.contains(QStringLiteral("1F3B5"), Qt::CaseInsensitive),
             qPrintable(written.error));
    // The old bytes must be intact, so a refused text may not empty or replace the file first.
    QCOMPARE(ReadBytes(path), QByteArray("old\r\n"));
}

// Bytes that cannot be decoded do not make the read fail. The status is still Read, each such
// place holds U+FFFD, and the malformed flag tells the caller.
void TestTextDocument::malformedBytesAreMarked() {
    const QString path = this->path("bad.mus");
    QVERIFY(WriteBytes(path,
                       "ab\xff"
                       "cd\r\n"));
    const DocumentReadResult read = ReadDocument(path);
    QCOMPARE(read.status, DocumentReadStatus::Read);
    QVERIFY(read.malformed);
    QVERIFY(read.text.startsWith(QStringLiteral("ab")));
    QVERIFY(read.text.contains(QChar(0xFFFD)));
    // What was read cannot be written back with the replacement character in it.
    QVERIFY(!WriteDocument(this->path("bad-copy.mus"), read.text.chopped(1)).ok());

    // A lead byte cut off by a line end is one unknown character; the line end stays.
    QVERIFY(WriteBytes(path, "a\x82\r\nb"));
    const DocumentReadResult cut = ReadDocument(path);
    QVERIFY(cut.malformed);
    // 0x82 expects a second byte, but the CR after it must not be swallowed as one, or the two
    // lines would run together.
    QCOMPARE(cut.text, QStringLiteral("a\uFFFD\nb\n"));
}

// The limit itself is allowed: five bytes pass with a limit of 5 and are refused with 4, and a
// refused read returns no text.
void TestTextDocument::sizeLimitIsCheckedBeforeReading() {
    const QString path = this->path("big.mus");
    QVERIFY(WriteBytes(path, "12345"));
    QCOMPARE(ReadDocument(path, 5).status, DocumentReadStatus::Read);
    QCOMPARE(ReadDocument(path, 4).status, DocumentReadStatus::TooLarge);
    QCOMPARE(ReadDocument(path, 4).text, QString());

    // A sparse 50 MB file: refused from its size alone.
    QFile huge(this->path("huge.mus"));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    QVERIFY(huge.resize(qint64{50} * 1024 * 1024));
    huge.close();
    // No limit is passed, so this also requires the default one to lie below 50 MB.
    QCOMPARE(ReadDocument(huge.fileName()).status, DocumentReadStatus::TooLarge);
}

// A folder and an empty path are reported in the same way as a file that does not exist.
void TestTextDocument::missingPathsAreNotRead() {
    QCOMPARE(ReadDocument(path("none.mus")).status, DocumentReadStatus::Missing);
    QCOMPARE(ReadDocument(m_dir.path()).status, DocumentReadStatus::Missing);
    QCOMPARE(ReadDocument(QString()).status, DocumentReadStatus::Missing);
}

}  // namespace ob

// Only files and strings are involved, so no GUI application is started.
QTEST_GUILESS_MAIN(ob::TestTextDocument)
#include "tst_text_document.moc"
