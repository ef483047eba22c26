// The score file's writer and reader: what is written reads back as the same
// content, the documented example is what the writer makes, the forms a person
// may write are taken, and every damaged or foreign file is refused with a
// reason that names its fault.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "common/quoted_text.h"
#include "score/score_file.h"
#include "tests/support/random_score_content.h"
#include "tests/support/strange_places.h"
#include "tests/support/test_files.h"

namespace ob {

using test::ReadBytes;
using test::WriteBytes;

namespace {

// The content of the example in docs/score-file.md.
ScoreContent ExampleContent() {
    // Fields not set here keep the defaults of ScoreContent, which the writer puts out as "clef
    // treble" and "instrument normal".
    ScoreContent content;
    auto place = [&](int column, int line, int state, const char* length) {
        // The file counts lines from 0 to 20 while CellIndexOf counts rows from 1 to 21, hence the
        // plus one. The key signature and the previous note below use the file's line number
        // unchanged, so index 7 is "key 7".
        const int index = CellIndexOf(column, line + 1);
        content.cellState[index] = state;
        content.cellLength[index] = QString::fromLatin1(length);
    };
    place(1, 4, 1, "4");
    place(2, 7, 1, "4");
    place(3, 10, 2, "4");
    // A mark has no length. Its line in the file ends after the kind, and a length behind it is
    // refused.
    place(4, 5, 3, "");
    place(5, 5, 1, "8");
    place(6, 4, 1, "8");
    place(6, 8, 1, "8");
    content.keySignatureSign[7] = 1;
    content.previousNoteLine = 4;
    content.pBox = QStringLiteral("120");
    return content;
}

const QByteArray kExample =
    "OBSCORE 1.0\n"
    "clef treble\n"
    "key 7 sharp\n"
    "previous 4\n"
    "instrument normal\n"
    "p \"120\"\n"
    "cell 1 4 note 4\n"
    "cell 2 7 note 4\n"
    "cell 3 10 rest 4\n"
    "cell 4 5 sharp\n"
    "cell 5 5 note 8\n"
    "cell 6 4 note 8\n"
    "cell 6 8 note 8\n"
    "end\n";

// The example with its lines between `from` and `to` replaced by `with`.
QByteArray Example(const QByteArray& from, const QByteArray& with) {
    QByteArray bytes = kExample;
    // Each occurrence of `from` is replaced, and bytes without it stay as they are. A `from` that
    // no longer matches kExample would hand the plain example to the test, so it must follow
    // changes to that text.
    bytes.replace(from, with);
    return bytes;
}

// The fenced example of the format's documentation.
QByteArray DocumentedExample() {
    const QByteArray doc = ReadBytes(QStringLiteral(OB_SOURCE_ROOT "/docs/score-file.md"));
    // The opening fence with its line end is 8 bytes long, which is the step to the body. Without
    // a fence the result is empty, and the comparison with kExample fails.
    const qsizetype start = doc.indexOf("```text\n");
    if (start < 0) {
        return {};
    }
    const qsizetype body = start + 8;
    return doc.mid(body, doc.indexOf("```", body) - body);
}

}  // namespace

// The tests work on two levels. ScoreFileText and ParseScoreFile deal with bytes in memory and
// cover the format; WriteScoreFile and ReadScoreFile add the disk, with size limits, kinds of file
// and keeping the old file.
class ScoreFileTest final : public QObject {
    Q_OBJECT

  private slots:
    void exampleIsWhatTheWriterMakes();
    void writtenContentReadsBack_data();
    void writtenContentReadsBack();
    void formsAPersonWritesAreRead_data();
    void formsAPersonWritesAreRead();
    void newerMinorVersionSkipsWhatItAdds();
    void badFilesAreRefused_data();
    void badFilesAreRefused();
    void messagesQuoteTokensBriefly_data();
    void messagesQuoteTokensBriefly();
    void readerRefusesWhatIsNoFile_data();
    void readerRefusesWhatIsNoFile();
    void readerRefusesLargeFilesUnread();
    void saveRefusesAPTextItCouldNotRead_data();
    void saveRefusesAPTextItCouldNotRead();
};

void ScoreFileTest::exampleIsWhatTheWriterMakes() {
    QVERIFY(IsValidContent(ExampleContent()));
    QCOMPARE(ScoreFileText(ExampleContent()), kExample);
    // Writer, documentation and kExample must agree to the byte, so a change of the format has to
    // be made in all three.
    QCOMPARE(DocumentedExample(), kExample);
    const ScoreFileReadResult read = ParseScoreFile(kExample);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.content, ExampleContent());
    QVERIFY(read.notice.isEmpty());
}

void ScoreFileTest::writtenContentReadsBack_data() {
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 40; ++seed) {
        // The seed is the name of the row, so a failing content can be made again from the same
        // number.
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
}

// Any valid content, written to a file and read again, is the same content; the
// file is UTF-8 and a second write gives the same bytes.
void ScoreFileTest::writtenContentReadsBack() {
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const ScoreContent content = test::RandomScoreContent(random);
    QVERIFY(IsValidContent(content));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.obscore"));
    const FileResult written = WriteScoreFile(path, content);
    QVERIFY2(written.ok(), qPrintable(written.error));
    const QByteArray bytes = ReadBytes(path);
    QCOMPARE(bytes, ScoreFileText(content));
    // The reader refuses files above this limit, so a longer text could be saved but not opened
    // again.
    QVERIFY(bytes.size() < kMaxScoreFileBytes);
    const ScoreFileReadResult read = ReadScoreFile(path);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.content, content);
    QCOMPARE(ScoreFileText(read.content), bytes);
}

void ScoreFileTest::formsAPersonWritesAreRead_data() {
    QTest::addColumn<QByteArray>("bytes");
    QByteArray crlf = kExample;
    crlf.replace("\n", "\r\n");
    QTest::newRow("CR LF") << crlf;
    // One line ends in CR LF and the others in LF, so the line end has to be recognised line by
    // line.
    QTest::newRow("CR LF on some lines") << Example("clef treble\n", "clef treble\r\n");
    // Dropping one byte removes the last LF, and the file then ends directly on the word "end".
    QTest::newRow("no end after the last line") << kExample.chopped(1);
    // These three bytes are the UTF-8 byte order mark. Unless they are skipped, the first word
    // would not be OBSCORE.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF") + kExample;
    // Comments and blank lines are also accepted after "end", where a cell line is refused.
    QTest::newRow("comments and blank lines")
        << Example("clef treble\n", "# my song\n\nclef treble\n   \n\t# more\n") + "\n# bye\n";
    QTest::newRow("tabs and runs of blanks")
        << Example("cell 3 10 rest 4\n", "cell\t3  10\trest   4  \n");
    QTest::newRow("leading zeros") << Example("cell 1 4 note 4\n", "cell 001 04 note 4\n");
    // Clef and key move behind the cells and also swap places, so the reader may not rely on the
    // writer's order.
    QTest::newRow("settings after the cells")
        << Example("clef treble\nkey 7 sharp\n", "")
               .replace("end\n", "key 7 sharp\nclef treble\nend\n");
    QTest::newRow("cells in another order")
        << Example("cell 1 4 note 4\n", "").replace("end\n", "cell 1 4 note 4\nend\n");
    QTest::newRow("blanks around the P text") << Example("p \"120\"\n", "p   \"120\"  \n");
}

void ScoreFileTest::formsAPersonWritesAreRead() {
    QFETCH(QByteArray, bytes);
    const ScoreFileReadResult read = ParseScoreFile(bytes);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.content, ExampleContent());
    QVERIFY(read.notice.isEmpty());
}

// What a newer minor version adds is skipped and counted; what this version
// knows reads as before, and a line it knows in a wrong form is still refused.
void ScoreFileTest::newerMinorVersionSkipsWhatItAdds() {
    // Two lines with unknown first words go in before "end", one of them with text outside ASCII.
    // They may be skipped because the minor version is higher; in a 1.0 file the unknown "volume
    // 3" is refused.
    const QByteArray newer = Example("OBSCORE 1.0\n", "OBSCORE 1.3\n")
                                 .replace("end\n", "tempo-curve 1 2 3\nlyric 1 \"ど\"\nend\n");
    const ScoreFileReadResult read = ParseScoreFile(newer);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.content, ExampleContent());
    // The notice has to give the file's version and the number of skipped lines, here 2, so the
    // user can tell that something was left out.
    QVERIFY2(read.notice.contains(u"1.3") && read.notice.contains(u"2 行"),
             qPrintable(read.notice));

    const ScoreFileReadResult wrong = ParseScoreFile(
        Example("OBSCORE 1.0\n", "OBSCORE 1.3\n").replace("clef treble", "clef alto"));
    QVERIFY(!wrong.ok());
    QVERIFY2(wrong.error.contains(u"alto"), qPrintable(wrong.error));
}

void ScoreFileTest::badFilesAreRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");  // a part of the message that names the fault
    // Matching a part of the message shows that a file was refused for its own fault and not for a
    // different one met earlier.
    auto row = [](const char* name, const QByteArray& bytes, const QString& reason) {
        QTest::newRow(name) << bytes << reason;
    };
    row("empty", "", QStringLiteral("空"));
    row("no magic", "clef treble\nend\n", QStringLiteral("OBSCORE"));
    row("a document instead", "d4 r4 m4\r\n", QStringLiteral("OBSCORE"));
    row("magic in lower case", Example("OBSCORE", "obscore"), QStringLiteral("OBSCORE"));
    row("no version", Example("OBSCORE 1.0", "OBSCORE"), QStringLiteral("版の番号"));
    row("version without minor", Example("OBSCORE 1.0", "OBSCORE 1"), QStringLiteral("版の番号"));
    row("version with sign", Example("OBSCORE 1.0", "OBSCORE -1.0"), QStringLiteral("版の番号"));
    // Twenty nines do not fit in 64 bits, so the number must be rejected and not wrap round to
    // some other version.
    row("huge version", Example("OBSCORE 1.0", "OBSCORE 99999999999999999999.0"),
        QStringLiteral("版の番号"));
    row("newer major version", Example("OBSCORE 1.0", "OBSCORE 2.0"),
        QStringLiteral("新しい版（2.0）"));
    row("major version 0", Example("OBSCORE 1.0", "OBSCORE 0.9"), QStringLiteral("0.9"));
    // The cut falls after a complete line, so the missing "end" is the fault. The next row keeps 7
    // bytes more, "cell 5 ", and therefore stops inside a line.
    row("cut short", kExample.left(kExample.indexOf("cell 5")), QStringLiteral("途中で切れて"));
    row("cut inside a line", kExample.left(kExample.indexOf("cell 5") + 7),
        QStringLiteral("途中で終わって"));
    row("line after end", kExample + "cell 7 4 note 4\n", QStringLiteral("「end」の行の後"));
    row("end with more", Example("end\n", "end now\n"), QStringLiteral("now"));
    // The length 16 is given because QByteArray would otherwise end the text at the NUL.
    row("NUL byte", Example("cell 1 4 note 4", QByteArray("cell 1 4 no\0te 4", 16)),
        QStringLiteral("7行目：NUL"));
    // 0x82 is a continuation byte and cannot begin a UTF-8 character.
    row("not UTF-8", Example("p \"120\"", "p \"\x82\xa0\""), QStringLiteral("6行目：UTF-8"));
    // C0 AF would spell a slash in two bytes, and UTF-8 does not allow a longer form than a
    // character needs.
    row("overlong UTF-8", Example("p \"120\"", "p \"\xc0\xaf\""), QStringLiteral("UTF-8"));
    // The bytes FF FE are not valid UTF-8 either, yet the NUL is what gets reported, so NUL has to
    // be looked for first.
    row("UTF-16", QByteArray("\xff\xfeO\0B\0", 6), QStringLiteral("NUL"));
    // A CR belongs to a line end just when an LF follows. Taking these two as line ends would let
    // a second key line in unnoticed.
    row("lone CR", Example("clef treble\n", "clef treble\r\rkey 1 flat\n"),
        QStringLiteral("U+000D"));
    row("escape character", Example("cell 2 7", "cell 2 \x1b[7"), QStringLiteral("U+001B"));
    row("unknown line", Example("instrument normal", "instrument normal\nvolume 3"),
        QStringLiteral("「volume」"));
    row("missing clef", Example("clef treble\n", ""), QStringLiteral("「clef」の行がありません"));
    row("missing previous", Example("previous 4\n", ""), QStringLiteral("「previous」"));
    row("missing instrument", Example("instrument normal\n", ""), QStringLiteral("「instrument」"));
    row("missing P", Example("p \"120\"\n", ""), QStringLiteral("「p」の行がありません"));
    // The message gives the line of the first clef too, so both places can be found.
    row("clef twice", Example("previous 4\n", "previous 4\nclef bass\n"),
        QStringLiteral("2回あります（2行目"));
    row("P twice", Example("end\n", "p \"80\"\nend\n"), QStringLiteral("「p」の行が2回"));
    row("unknown clef", Example("clef treble", "clef alto"), QStringLiteral("alto"));
    row("unknown instrument", Example("instrument normal", "instrument piano"),
        QStringLiteral("piano"));
    row("previous line 21", Example("previous 4", "previous 21"), QStringLiteral("0 から 20"));
    row("previous line -1", Example("previous 4", "previous -1"), QStringLiteral("-1"));
    row("key sign twice", Example("key 7 sharp\n", "key 7 sharp\nkey 7 flat\n"),
        QStringLiteral("線 7 の調号が2回"));
    row("key signs in one pitch class", Example("key 7 sharp\n", "key 7 sharp\nkey 14 flat\n"),
        QStringLiteral("線 14 と線 7"));
    row("unknown sign", Example("key 7 sharp", "key 7 natural"), QStringLiteral("natural"));
    row("key without sign", Example("key 7 sharp", "key 7"), QStringLiteral("途中で終わって"));
    row("column 0", Example("cell 1 4", "cell 0 4"), QStringLiteral("1 から 64"));
    row("column 65", Example("cell 1 4", "cell 65 4"), QStringLiteral("「65」"));
    // This is 2 to the power of 32, plus 1. Cut to 32 bits it would become column 1 and pass as
    // valid.
    row("huge column", Example("cell 1 4", "cell 4294967297 4"), QStringLiteral("4294967297"));
    row("fractional line", Example("cell 1 4", "cell 1 4.0"), QStringLiteral("「4.0」"));
    row("line with plus", Example("cell 1 4", "cell 1 +4"), QStringLiteral("「+4」"));
    row("line 21", Example("cell 1 4", "cell 1 21"), QStringLiteral("0 から 20"));
    // The full-width 1 is a digit in Unicode, but numbers in the file are made of ASCII digits.
    row("full-width digits", Example("cell 1 4", "cell １ 4"), QStringLiteral("「１」"));
    row("cell twice", Example("cell 6 4 note 8", "cell 1 4 rest 2"),
        QStringLiteral("列 1・線 4 のマスが2回"));
    row("unknown kind", Example("cell 4 5 sharp", "cell 4 5 chord"), QStringLiteral("chord"));
    row("note without length", Example("cell 1 4 note 4", "cell 1 4 note"),
        QStringLiteral("音符の長さがありません"));
    row("rest without length", Example("cell 3 10 rest 4", "cell 3 10 rest"),
        QStringLiteral("休符の長さ"));
    row("unknown length", Example("cell 1 4 note 4", "cell 1 4 note 3"), QStringLiteral("「3」"));
    row("length with two dots", Example("cell 1 4 note 4", "cell 1 4 note 4.."),
        QStringLiteral("「4..」"));
    row("mark with length", Example("cell 4 5 sharp", "cell 4 5 sharp 4"),
        QStringLiteral("余分な「4」"));
    row("note with more", Example("cell 1 4 note 4", "cell 1 4 note 4 loud"),
        QStringLiteral("余分な「loud」"));
    row("cell without kind", Example("cell 1 4 note 4", "cell 1 4"),
        QStringLiteral("途中で終わって"));
    row("P without quotes", Example("p \"120\"", "p 120"), QStringLiteral("引用符"));
    row("P with one quote", Example("p \"120\"", "p \""), QStringLiteral("引用符"));
    row("P with a tab", Example("p \"120\"", "p \"1\t20\""), QStringLiteral("U+0009"));
    // The literal is split because a hex escape swallows the hex digits behind it: \xa8 followed
    // by 20 would be read as one escape. U+2028 separates lines in Unicode, so it is refused in P
    // as a tab is.
    row("P with a line separator",
        Example("p \"120\"",
                "p \"1\xe2\x80\xa8"
                "20\""),
        QStringLiteral("U+2028"));
    // 101 is one character over the limit; saveRefusesAPTextItCouldNotRead has the row with 100,
    // which passes.
    row("P too long", Example("p \"120\"", "p \"" + QByteArray(101, '1') + "\""),
        QStringLiteral("長すぎ"));
    // The padding is a comment line after "end", which is allowed in itself, so the size is the
    // fault.
    row("over 1 MiB", kExample + QByteArray(kMaxScoreFileBytes, '#'), QStringLiteral("大きすぎ"));
}

void ScoreFileTest::badFilesAreRefused() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const ScoreFileReadResult read = ParseScoreFile(bytes);
    QVERIFY(!read.ok());
    QVERIFY2(read.error.contains(reason), qPrintable(read.error));
    // A refused file gives back default content, even when the fault comes after the last cell, as
    // in "line after end". A caller never receives a half-read song.
    QCOMPARE(read.content, ScoreContent{});
}

void ScoreFileTest::messagesQuoteTokensBriefly_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");  // what the message shows of the token
    // One million bytes stay below the limit of 1 MiB. A longer token would be refused for the
    // size of the file, and its quoting would go untested.
    const QByteArray mega(1000 * 1000, 'x');
    const QByteArray megaDigits(1000 * 1000, '7');
    const QString cut = QString(kQuotedCharacters, u'x') + u'…';
    auto row = [](const char* name, const QByteArray& bytes, const QString& shown) {
        QTest::newRow(name) << bytes << shown;
    };
    row("megabyte keyword", Example("end\n", mega + "\nend\n"), u'「' + cut + u'」');
    row("megabyte clef", Example("clef treble", "clef " + mega), u'「' + cut + u'」');
    row("megabyte note length", Example("cell 1 4 note 4", "cell 1 4 note " + mega),
        u'「' + cut + u'」');
    row("megabyte column", Example("cell 1 4", "cell " + megaDigits + " 4"),
        QStringLiteral("「") + QString(kQuotedCharacters, u'7') + u'…' + u'」');
    row("megabyte version", Example("OBSCORE 1.0", "OBSCORE 9" + megaDigits + ".0"),
        QStringLiteral("版の番号が読めません"));
    // "OBSCORE 2.0" alone is reported as a newer version. With a further word the line is no
    // version at all, so the long text does not reach the message.
    row("newer major version with a megabyte of letters",
        Example("OBSCORE 1.0", "OBSCORE 2.0 " + mega), QStringLiteral("版の番号が読めません"));
    row("megabyte extra word", Example("cell 1 4 note 4", "cell 1 4 note 4 " + mega),
        u'「' + cut + u'」');
    row("right-to-left override in a kind",
        Example("cell 4 5 sharp", "cell 4 5 \xe2\x80\xaegnp.exe\xe2\x80\xac"),
        QStringLiteral("「<U+202E>gnp.exe<U+202C>」"));
    // The literal is split before "ble" because b is a hex digit and would be drawn into the
    // escape.
    row("zero-width space in a clef",
        Example("clef treble",
                "clef tre\xe2\x80\x8b"
                "ble"),
        QStringLiteral("「tre<U+200B>ble」"));
    // 300000 characters of 3 bytes are 900000 bytes, below the file limit. The cut counts
    // characters of the token and not their written form, so kQuotedCharacters of them appear,
    // each as the eight characters <U+202E>.
    row("megabyte of overrides in a length",
        Example("cell 1 4 note 4", "cell 1 4 note " + QByteArray("\xe2\x80\xae").repeated(300000)),
        QStringLiteral("<U+202E>").repeated(kQuotedCharacters) + u'…');
}

// A message names the faulty token in a few dozen characters, with characters that
// would reorder or hide the text named by their code points, so the box stays of
// a normal size and says what the file holds.
void ScoreFileTest::messagesQuoteTokensBriefly() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const ScoreFileReadResult read = ParseScoreFile(bytes);
    QVERIFY(!read.ok());
    // Should the message contain a whole megabyte after all, left(500) keeps the test's report
    // readable.
    QVERIFY2(read.error.contains(shown), qPrintable(read.error.left(500)));
    // The fixed part of a message may take 120 characters. The shown part is added because
    // spelled-out characters make it up to eight times as long as the piece of the token it stands
    // for.
    QVERIFY2(read.error.size() <= 120 + shown.size(),
             qPrintable(QString::number(read.error.size())));
    // The raw characters must be gone from the message, not just accompanied by their code points.
    for (const char16_t hidden : {u'\u202E', u'\u202C', u'\u200B'}) {
        QVERIFY(!read.error.contains(QChar(hidden)));
    }
}

void ScoreFileTest::readerRefusesWhatIsNoFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QStringLiteral("gone.obscore") << QStringLiteral("ありません");
    QTest::newRow("folder") << QStringLiteral("folder.obscore") << QStringLiteral("フォルダー");
    QTest::newRow("named pipe") << QStringLiteral("pipe.obscore")
                                << QStringLiteral("通常のファイルではありません");
}

void ScoreFileTest::readerRefusesWhatIsNoFile() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.obscore")));
    // Opening a named pipe for reading can block until a writer appears, so the reader has to look
    // at the kind of file first. The pipe is declared after the folder and is therefore destroyed
    // before it.
    const test::NamedPipe pipe(dir.filePath(QStringLiteral("pipe.obscore")), true);
    QVERIFY(pipe.made());
    const ScoreFileReadResult read = ReadScoreFile(dir.filePath(name));
    QVERIFY(!read.ok());
    QVERIFY2(read.error.contains(reason), qPrintable(read.error));
}

// A file up to the limit is read; one byte more is refused, and a huge file is
// refused without being read into memory.
void ScoreFileTest::readerRefusesLargeFilesUnread() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.obscore"));
    QByteArray padded = kExample;
    // The filler is the limit less the example and less one byte for the closing LF, which makes
    // the file exactly as long as allowed. It forms one comment line after "end", so the content
    // does not change.
    padded.append(QByteArray(kMaxScoreFileBytes - padded.size() - 1, '#')).append('\n');
    QCOMPARE(padded.size(), kMaxScoreFileBytes);
    QVERIFY(WriteBytes(path, padded));
    const ScoreFileReadResult fits = ReadScoreFile(path);
    QVERIFY2(fits.ok(), qPrintable(fits.error));
    QCOMPARE(fits.content, ExampleContent());

    // The added byte is a blank line, harmless in itself, so the size alone decides.
    QVERIFY(WriteBytes(path, padded + "\n"));
    QVERIFY(ReadScoreFile(path).error.contains(u"大きすぎ"));

    // Sparse: it takes no disk space, and reading it whole would take 8 GiB.
    QFile huge(path);
    QVERIFY(huge.open(QIODevice::ReadWrite));
    // qint64 keeps the product from overflowing: 8 GiB is 8589934592, more than a 32-bit int can
    // hold.
    QVERIFY(huge.resize(qint64{8} * 1024 * 1024 * 1024));
    huge.close();
    const ScoreFileReadResult read = ReadScoreFile(path);
    QVERIFY(!read.ok());
    // The message names the limit, 1 MiB as 1024 KB, and not just that the file is too large.
    QVERIFY2(read.error.contains(u"1024 KB"), qPrintable(read.error));
}

void ScoreFileTest::saveRefusesAPTextItCouldNotRead_data() {
    QTest::addColumn<QString>("pText");
    QTest::addColumn<QString>("reason");
    QTest::newRow("101 characters") << QString(101, u'1') << QStringLiteral("長すぎ");
    QTest::newRow("line break") << QStringLiteral("1\n2") << QStringLiteral("U+000A");
    QTest::newRow("tab") << QStringLiteral("1\t2") << QStringLiteral("U+0009");
    // An empty reason marks the row that has to succeed. 100 characters are the longest text
    // allowed.
    QTest::newRow("100 characters") << QString(100, u'1') << QString();
}

// Such a text was pasted into the box; the old file stays as it was.
void ScoreFileTest::saveRefusesAPTextItCouldNotRead() {
    QFETCH(QString, pText);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.obscore"));
    // A readable file is in place beforehand, so the test can tell a refused save from one that
    // has already emptied or replaced the old file.
    QVERIFY(WriteBytes(path, kExample));
    ScoreContent content = ExampleContent();
    content.pBox = pText;
    const FileResult written = WriteScoreFile(path, content);
    if (reason.isEmpty()) {
        QVERIFY2(written.ok(), qPrintable(written.error));
        // The longest allowed text has to come back from the disk unchanged, so writer and reader
        // share the same limit.
        QCOMPARE(ReadScoreFile(path).content, content);
        return;
    }
    QVERIFY(!written.ok());
    QVERIFY2(written.error.contains(reason), qPrintable(written.error));
    // The text must be checked before the old file is touched. Comparing the bytes also catches a
    // file that was rewritten in part.
    QCOMPARE(ReadBytes(path), kExample);
}

}  // namespace ob

// This main creates a QCoreApplication without any user interface, so the tests run where there is
// no display. The .moc include below is needed because the Q_OBJECT class is defined in this
// source.
QTEST_GUILESS_MAIN(ob::ScoreFileTest)
#include "tst_score_file.moc"
