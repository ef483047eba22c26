// Bad input at the windows: documents the editor is asked to open, texts the files
// cannot hold, and settings files the start finds. Every case must end without a
// crash or a hang, say what went wrong, and leave the user's files as they were.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTest>

#include "common/ansi_text_file.h"
#include "tests/bad_input/bad_input_rig.h"

namespace ob::bad {
namespace {

// What a row puts at the path under test. Make() creates it and the test body then acts on it.
// Vanishing starts out as an ordinary file like File; the difference comes later, when the
// dialog's step deletes it just before answering.
enum class Made { File, Folder, Fifo, ZeroDevice, DanglingLink, Vanishing, Sparse50MB };
// What pressing 上書き保存 after the open must lead to: the file holds the row's `saved` bytes, one
// message and an untouched file, a second file dialog, or no press at all.
enum class Save { Written, Refused, AsksForName, NotTried };

// The fixed seed gives the same bytes on each run, so a failing row can be repeated exactly.
QByteArray RandomBytes(int size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes) {
        b = char(random.bounded(256));
    }
    return bytes;
}

// Little-endian UTF-16: the mark FF FE, then the low byte of each unit before the high one, so
// "d4" becomes 64 00 34 00.
QByteArray Utf16WithBom(const QString& text) {
    QByteArray bytes("\xff\xfe", 2);
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xff);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// Lines are added until the size reaches 120000 bytes, so the result may run a little past that.
// Each line ends in its own number, which makes a lost or swapped line show up in a comparison.
// The text is pure ASCII, so its bytes are the same in CP932 and Latin-1.
QByteArray LongDocument() {
    QByteArray bytes;
    for (int line = 0; bytes.size() < 120000; ++line) {
        bytes += "d4 r4 m4 f4 s4 l4 c4 <d4 >" + QByteArray::number(line) + "\r\n";
    }
    return bytes;
}

// Makes the document of a row; false when this system refuses to make it.
bool Make(Made made, const QString& path, const QByteArray& bytes) {
    // mkfifo and mknod take bytes, not a QString, so the name is encoded the way QFile itself
    // encodes it.
    const QByteArray name = QFile::encodeName(path);
    switch (made) {
        case Made::File:
        case Made::Vanishing:
            return WriteBytes(path, bytes);
        case Made::Folder:
            return QDir().mkpath(path);
        // Opening a pipe for reading normally blocks until somebody opens it for writing, and
        // nobody does here. Code that opens the path without looking at its kind first would hang
        // the test.
        case Made::Fifo:
            return ::mkfifo(name.constData(), 0644) == 0;
        // Making a device node usually needs privileges. For an ordinary user mknod fails, Make()
        // returns false and the row is skipped.
        case Made::ZeroDevice:
            // A private copy of /dev/zero: endless, and harmless to replace.
            return ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
        // The link is called `path` and points at `path` plus ".gone", which is never created.
        case Made::DanglingLink:
            return QFile::link(path + QStringLiteral(".gone"), path);
        // Setting the size alone gives 50 * 1024 * 1024 = 52428800 bytes that read as zeros,
        // without writing them out.
        case Made::Sparse50MB: {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.resize(qint64{50} * 1024 * 1024);
        }
    }
    return false;
}

// The state of a path, taken before and after a step to prove that the step left it alone. The
// defaulted comparison covers all four fields, so a change of kind or size counts as well as a
// change of content.
struct Snapshot {
    bool exists = false;
    bool isFile = false;
    qint64 size = -1;
    QByteArray bytes;  // regular files of ordinary size only
    bool operator==(const Snapshot&) const = default;
};

// Only regular files under 1 MiB are read. Reading a pipe could block and reading the device would
// never end, while the 50 MB file is compared by its size alone.
Snapshot Take(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked too;
    // otherwise a link that got deleted would look the same as one still in place.
    Snapshot snapshot{info.exists() || info.isSymLink(), info.isFile(), info.size(), {}};
    if (info.isFile() && info.size() < 1024 * 1024) {
        snapshot.bytes = ReadBytes(path);
    }
    return snapshot;
}

}  // namespace

// Each test pairs with the _data function of its name, and each row builds its own AppRig, so no
// window, message or file carries over from one row to the next.
class BadDocumentsTest final : public QObject {
    Q_OBJECT

  private slots:
    void openingBadDocuments_data();
    void openingBadDocuments();
    void textsTheFilesCannotHold_data();
    void textsTheFilesCannotHold();
    void badSettingsFileAtStart_data();
    void badSettingsFileAtStart();
};

// A null `text` leaves the editor's content unchecked, and `saved` counts only for Save::Written.
// Written files follow one pattern: the editor's text with CR LF line ends, plus one more CR LF at
// the end.
void BadDocumentsTest::openingBadDocuments_data() {
    QTest::addColumn<Made>("made");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("named");        // the document takes the file's name
    QTest::addColumn<QString>("message");   // part of the message shown; none when empty
    QTest::addColumn<QString>("text");      // the editor's text after the open
    QTest::addColumn<Save>("save");         // what the save under the name does
    QTest::addColumn<QByteArray>("saved");  // the file after a written save

    const QString fffd(QChar(0xFFFD));
    const QString unreadable = QStringLiteral("シフトJISとして読めない");
    const QString missing = QStringLiteral("見つかりません");
    const QByteArray longDocument = LongDocument();
    // The editor's text separates lines with a bare line feed, so the expected text drops the
    // carriage returns that the file has.
    QString longText = QString::fromLatin1(longDocument);
    longText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    QTest::newRow("empty file") << Made::File << QByteArray() << true << QString() << QString()
                                << Save::Written << QByteArray("\r\n");
    // The open completes the last line and the save adds its own line end, so "d4 r4" is shown as
    // "d4 r4\n" and comes back as "d4 r4\r\n\r\n".
    QTest::newRow("no line end after the last line")
        << Made::File << QByteArray("d4 r4") << true << QString() << QStringLiteral("d4 r4\n")
        << Save::Written << QByteArray("d4 r4\r\n\r\n");
    QTest::newRow("longer than the typing limit")
        << Made::File << longDocument << true << QString() << longText << Save::Written
        << longDocument + "\r\n";
    QTest::newRow("binary") << Made::File << RandomBytes(4096, 7) << true << unreadable << QString()
                            << Save::Refused << QByteArray();
    // 0x81 starts a two-byte character but nothing follows it, so it alone turns into U+FFFD and
    // the text before it survives.
    QTest::newRow("lone lead byte at the end")
        << Made::File << QByteArray("d4 r4 \x81") << true << unreadable
        << QStringLiteral("d4 r4 ") + fffd + u'\n' << Save::Refused << QByteArray();
    // A trail byte starts at 0x40, so 0x20 cannot follow 0x81. The literal is in two pieces
    // because d and 4 are hex digits: written together, \x20d4 would be read as one escape.
    QTest::newRow("lead byte with a bad trail byte")
        << Made::File
        << QByteArray(
               "\x81\x20"
               "d4")
        << true << unreadable << QString() << Save::Refused << QByteArray();
    QTest::newRow("bytes no code page uses")
        << Made::File << QByteArray("\xfd\xfe\xff") << true << unreadable << QString()
        << Save::Refused << QByteArray();
    // The zero bytes are no obstacle, as the NUL row shows; the mark FF FE is what Shift-JIS
    // cannot decode.
    QTest::newRow("UTF-16 with byte order mark")
        << Made::File << Utf16WithBom(QStringLiteral("d4 r4\r\n")) << true << unreadable
        << QString() << Save::Refused << QByteArray();
    // Read as Shift-JIS, the nine bytes of ドレミ pair up as E383, 89E3, 83AC and E383. The last
    // byte, 9F, is then a lead byte with the space 0x20 after it, which is no trail byte.
    QTest::newRow("UTF-8 Japanese")
        << Made::File << QStringLiteral("ドレミ d4\r\n").toUtf8() << true << unreadable << QString()
        << Save::Refused << QByteArray();
    // A lone CR also ends a line. The save does not keep that style but writes CR LF.
    QTest::newRow("CR line ends") << Made::File << QByteArray("d4\rr4\r") << true << QString()
                                  << QStringLiteral("d4\nr4\n") << Save::Written
                                  << QByteArray("d4\r\nr4\r\n\r\n");
    // The lengths are given because a plain literal would stop at its first NUL: 6 bytes in, 7
    // characters shown with the line feed, 10 bytes out with two CR LF pairs.
    QTest::newRow("NUL bytes") << Made::File << QByteArray("d4\0r4\0", 6) << true << QString()
                               << QString::fromLatin1("d4\0r4\0\n", 7) << Save::Written
                               << QByteArray("d4\0r4\0\r\n\r\n", 10);
    // A file refused for its size gives the document no name. The save therefore has nowhere to
    // write and must open a dialog, which has no step left and is cancelled.
    QTest::newRow("huge (50 MB)") << Made::Sparse50MB << QByteArray() << false
                                  << QStringLiteral("大きすぎて") << QString() << Save::AsksForName
                                  << QByteArray();
    QTest::newRow("a folder") << Made::Folder << QByteArray() << true << missing << QString()
                              << Save::Refused << QByteArray();
    QTest::newRow("a named pipe") << Made::Fifo << QByteArray() << true << missing << QString()
                                  << Save::NotTried << QByteArray();
    QTest::newRow("an endless device") << Made::ZeroDevice << QByteArray() << true << missing
                                       << QString() << Save::NotTried << QByteArray();
    QTest::newRow("a link to nothing") << Made::DanglingLink << QByteArray() << true << missing
                                       << QString() << Save::NotTried << QByteArray();
    // Unlike the dangling link, a file that is gone by the time it is read brings no message. The
    // document keeps the name, and the save creates the file anew.
    QTest::newRow("deleted between the dialog and the read")
        << Made::Vanishing << QByteArray("d4") << true << QString() << QString() << Save::Written
        << QByteArray("\r\n");
}

void BadDocumentsTest::openingBadDocuments() {
    QFETCH(Made, made);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, named);
    QFETCH(QString, message);
    QFETCH(QString, text);
    QFETCH(Save, save);
    QFETCH(QByteArray, saved);

    AppRig rig;
    rig.Start();
    rig.ShowEditor();
    Form3& editor = rig.editor();
    const QString path = rig.scratch(QStringLiteral("document.mus"));
    if (!Make(made, path, bytes)) {
        QSKIP("this system does not let the test make such a file");
    }
    // Taken after Make() and before the open, so it is the reference for all later checks that the
    // file was left alone.
    const Snapshot before = Take(path);
    if (made == Made::Vanishing) {
        // The dialog's step deletes the file and then returns its path, which places the deletion
        // exactly between the choice and the read.
        rig.steps.push_back([path] {
            QFile::remove(path);
            return std::optional<QString>(path);
        });
    } else {
        rig.Answer(path);
    }

    rig.Toolbar(QStringLiteral("開く"));

    QCOMPARE(rig.files.shown(), 1);
    if (message.isEmpty()) {
        QCOMPARE(rig.messages.texts(), QStringList());
    } else {
        QVERIFY2(rig.messages.any(message), qPrintable(rig.messages.texts().join(u'\n')));
    }
    QCOMPARE(editor.documentPath(), named ? path : QString());
    // Even a text with replaced characters counts as unchanged right after the open.
    QCOMPARE(editor.textChanged(), std::int16_t(0));
    const QString opened = editor.editorText()->toPlainText();
    // Null, not empty: QString() skips the check, and the message and U+FFFD checks carry the row.
    if (!text.isNull()) {
        QCOMPARE(opened, text);
    }
    // Wherever the unreadable message is expected, the damage must also be visible in the text.
    if (message.contains(QStringLiteral("シフトJIS"))) {
        QVERIFY(opened.contains(QChar(0xFFFD)));
    }
    if (made != Made::Vanishing) {
        QVERIFY(Take(path) == before);
    }

    // Cleared so that the counts below see only what the save says.
    rig.messages.shown.clear();
    if (save != Save::NotTried) {
        rig.Toolbar(QStringLiteral("上書き保存"));
    }
    switch (save) {
        case Save::Written:
            QCOMPARE(rig.messages.texts(), QStringList());
            QCOMPARE(ReadBytes(path), saved);
            QCOMPARE(editor.textChanged(), std::int16_t(0));
            break;
        case Save::Refused:
            // The old file stays whole, and the editor knows the text is not saved.
            QCOMPARE(rig.messages.shown.size(), 1);
            QVERIFY2(rig.messages.any(QStringLiteral("保存できませんでした")),
                     qPrintable(rig.messages.texts().join(u'\n')));
            QVERIFY(Take(path) == before);
            break;
        case Save::AsksForName:
            // The first dialog was the open's, the second is the save asking for a name.
            QCOMPARE(rig.files.shown(), 2);
            QVERIFY(Take(path) == before);
            break;
        case Save::NotTried:
            break;
    }

    // The application goes on: the editor takes typing and the run ends normally.
    QTest::keyClick(editor.editorText(), Qt::Key_A, Qt::ControlModifier);
    // Typed over the selection made by Ctrl+A, so "d4" replaces whatever was opened and marks the
    // text as changed.
    QTest::keyClicks(editor.editorText(), QStringLiteral("d4"));
    QCOMPARE(editor.editorText()->toPlainText(), QStringLiteral("d4"));
    QCOMPARE(editor.textChanged(), std::int16_t(1));
    rig.End();
    QCOMPARE(rig.registry.loadedCount(), 0);
    // The changed text is given up with a No at the end, so the run's end must not touch the file
    // either. Rows whose save wrote the file are left out because it rightly differs.
    if (made != Made::Vanishing && save != Save::Written) {
        QVERIFY(Take(path) == before);
    }
}

void BadDocumentsTest::textsTheFilesCannotHold_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named");  // the character the message names
    // The emoji takes two UTF-16 units, and the message must name the whole character, not half of
    // it.
    QTest::newRow("emoji") << QStringLiteral("d4 \U0001F3B5 r4") << QStringLiteral("\U0001F3B5");
    // There is no character to name here, so the name check passes for any message; that a refusal
    // is shown and the files stay is still checked.
    QTest::newRow("lone surrogate")
        << QStringLiteral("d4 ") + QChar(0xD800) + QStringLiteral(" r4") << QString();
    // Several letters cannot be encoded; the message is expected to name the first.
    QTest::newRow("Korean letters") << QStringLiteral("d4 도레미") << QStringLiteral("도");
    QTest::newRow("replacement character")
        << QStringLiteral("d4 ") + QChar(0xFFFD) << QString(QChar(0xFFFD));
}

// The monitor, the save and the settings each refuse a text CP932 cannot hold,
// say which character, and leave the earlier file as it was.
void BadDocumentsTest::textsTheFilesCannotHold() {
    QFETCH(QString, text);
    QFETCH(QString, named);

    AppRig rig;
    // An earlier play file with known content, so that a refused write which had already emptied
    // it would be noticed.
    QVERIFY(WriteBytes(rig.playFile(), "P120\r\nd4\r\n"));
    rig.Start();
    rig.ShowEditor();
    Form3& editor = rig.editor();
    const QString document = rig.scratch(QStringLiteral("kept.mus"));
    QVERIFY(WriteBytes(document, "d4 r4\r\n"));
    // Opened from disk first, so the document has a name and the later save goes straight to that
    // file without a dialog.
    rig.Answer(document);
    rig.Toolbar(QStringLiteral("開く"));
    QCOMPARE(editor.documentPath(), document);

    editor.editorText()->setPlainText(text);
    rig.Monitor();
    // A play file that was not written must not be played either.
    QCOMPARE(rig.player.launches, QStringList());
    QCOMPARE(ReadBytes(rig.playFile()), QByteArray("P120\r\nd4\r\n"));
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY(rig.messages.shown[0].text.contains(QStringLiteral("tyoi.txt")));
    QVERIFY2(rig.messages.shown[0].text.contains(named), qPrintable(rig.messages.shown[0].text));

    rig.Toolbar(QStringLiteral("上書き保存"));
    // The list is not cleared in between: entry 0 is the monitor's refusal, entry 1 the save's.
    QCOMPARE(rig.messages.shown.size(), 2);
    QVERIFY2(rig.messages.shown[1].text.contains(named), qPrintable(rig.messages.shown[1].text));
    QCOMPARE(ReadBytes(document), QByteArray("d4 r4\r\n"));
    QCOMPARE(editor.textChanged(), std::int16_t(1));

    // A phrase that cannot be written keeps its line's earlier content.
    editor.phraseBox(3)->setText(text);
    // The editor gets a text that can be encoded, which leaves the phrase as the one thing CP932
    // cannot hold when the run ends.
    editor.editorText()->setPlainText(QStringLiteral("d4"));
    rig.End();
    QCOMPARE(rig.registry.loadedCount(), 0);
    QVERIFY2(rig.messages.any(QStringLiteral("begin.ini")),
             qPrintable(rig.messages.texts().join(u'\n')));
    const QList<QByteArray> lines = SplitAnsiLines(ReadBytes(rig.settingsFile()));
    QCOMPARE(lines.size(), qsizetype(Module1::kLineCount));
    // Box 3 sits three lines further down in the file, at index 6. One bad phrase costs only its
    // own line: the file still has its full number of lines, and this one stays empty.
    QCOMPARE(lines[3 + 3], QByteArray());
}

// `savedAtExit` tells whether the stop can put a regular file in that place. It can for the pipe
// and the device, but not for the folder.
void BadDocumentsTest::badSettingsFileAtStart_data() {
    QTest::addColumn<Made>("made");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("savedAtExit");

    QByteArray manyLines;
    for (int i = 0; i < 100000; ++i) {
        manyLines += "line " + QByteArray::number(i) + "\r\n";
    }
    QTest::newRow("empty") << Made::File << QByteArray() << true;
    QTest::newRow("binary") << Made::File << RandomBytes(2048, 11) << true;
    // 3 MiB without a single line end, so reading up to the next line end means reading the whole
    // file.
    QTest::newRow("one endless line") << Made::File << QByteArray(3 * 1024 * 1024, 'd') << true;
    QTest::newRow("a hundred thousand lines") << Made::File << manyLines << true;
    QTest::newRow("a folder") << Made::Folder << QByteArray() << false;
    QTest::newRow("a named pipe") << Made::Fifo << QByteArray() << true;
    QTest::newRow("an endless device") << Made::ZeroDevice << QByteArray() << true;
}

// The start copes with whatever lies where the settings file should be; the stop
// writes a settings file of thirteen lines, or says why it cannot.
void BadDocumentsTest::badSettingsFileAtStart() {
    QFETCH(Made, made);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, savedAtExit);

    AppRig rig;
    // The path depends on the rig's folder, so the rig comes first; the start reads the settings,
    // so the bad file must lie there before Start().
    if (!Make(made, rig.settingsFile(), bytes)) {
        QSKIP("this system does not let the test make such a file");
    }
    rig.Start();
    QVERIFY(rig.form1->text2()->text().size() != 4);
    // The score window works: a melody converts and plays.
    QTest::mouseClick(rig.form1->command4(), Qt::LeftButton);
    rig.Convert();
    QCOMPARE(rig.player.launches.size(), 1);

    // Whatever the start and the conversion said is dropped here, so the checks below judge the
    // stop alone.
    rig.messages.shown.clear();
    rig.End();
    QCOMPARE(rig.registry.loadedCount(), 0);
    if (savedAtExit) {
        QCOMPARE(rig.messages.texts(), QStringList());
        // For the pipe and the device this proves that a regular file has taken their place; it
        // also comes before the read, which could otherwise hang.
        QVERIFY(QFileInfo(rig.settingsFile()).isFile());
        QCOMPARE(SplitAnsiLines(ReadBytes(rig.settingsFile())).size(),
                 qsizetype(Module1::kLineCount));
    } else {
        QCOMPARE(rig.messages.shown.size(), 1);
        QVERIFY(rig.messages.shown[0].text.contains(QStringLiteral("begin.ini")));
        QVERIFY(QFileInfo(rig.settingsFile()).isDir());
    }
}

}  // namespace ob::bad

// QTEST_MAIN sets up the QApplication that the windows need. The .moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ob::bad::BadDocumentsTest)
#include "tst_bad_documents.moc"
