// The editor's document without its window: open, save, save as, the question
// about changed text and the caption, over scripted dialogs.

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/document_text.h"
#include "tests/support/file_dialogs.h"
#include "tests/support/message_boxes.h"
#include "tests/support/test_files.h"
#include "ui/text/document_file.h"
#include "ui/text/editor_document.h"

namespace ob {

using test::ReadBytes;
using test::WriteBytes;

namespace {

// The caption expected while the document has no name, and also when its name is too short to make
// a caption from.
const QString kUntitled = QStringLiteral("新規作成");

// A document with scripted message boxes and file dialogs and a plain text in place of the editor.
// A test queues the answers first, then calls the document and looks at what was recorded.
struct DocumentRig {
    DocumentRig() : document(messages, files, text) {
        // Passes a change reported by the text on to the document. It is connected before
        // Form3_Load, so the document is never loaded without it.
        text.onChange = [this] { document.Text1_Change(); };
        document.Form3_Load();
    }
    QString file(const QString& name) const { return dir.filePath(name); }
    // The texts of the boxes in the order they appeared.
    QStringList shown() const {
        QStringList texts;
        for (const auto& box : messages.shown) {
            texts << box.text;
        }
        return texts;
    }

    QTemporaryDir dir;
    test::ScriptedMessageBoxes messages;
    test::ScriptedFileDialogs files;
    test::PlainDocumentText text;
    // Declared last because its constructor takes the three members above: they must exist before
    // it and are destroyed after it.
    EditorDocument document;
};

}  // namespace

class EditorDocumentTest final : public QObject {
    Q_OBJECT

  private slots:
    void askSaveChanges_data();
    void askSaveChanges();
    void openDocument_data();
    void openDocument();
    void saveCommand_data();
    void saveCommand();
    void dialogsOpenWithTheLastChosenName();
    void newDocumentAfterAChange();
    void closingAndRestoring();
};

// Each row gives the answer to the question and the name chosen for saving, then the expected
// outcome. mayGo is the return value, true when the caller may give the text up, and changedAfter
// is the change flag, 0 or 1.
void EditorDocumentTest::askSaveChanges_data() {
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QList<MsgAnswer>>("answers");
    QTest::addColumn<QString>("saveName");  // empty: the save dialog is cancelled
    QTest::addColumn<bool>("mayGo");
    QTest::addColumn<int>("changedAfter");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("named");  // the document takes the chosen name

    QTest::newRow("unchanged: no question")
        << false << QList<MsgAnswer>{} << "" << true << 0 << 0 << false << false;
    // No lets the caller go on but leaves the flag at 1: the question itself does not mark the
    // text as settled.
    QTest::newRow("No") << true << QList<MsgAnswer>{MsgAnswer::No} << "" << true << 1 << 1 << false
                        << false;
    QTest::newRow("Cancel") << true << QList<MsgAnswer>{MsgAnswer::Cancel} << "" << false << 1 << 1
                            << false << false;
    QTest::newRow("Yes and saved")
        << true << QList<MsgAnswer>{MsgAnswer::Yes} << "a.mus" << true << 0 << 1 << true << true;
    QTest::newRow("Yes, dialog cancelled: the text stays")
        << true << QList<MsgAnswer>{MsgAnswer::Yes} << "" << false << 1 << 1 << false << false;
    // The folder does not exist, so the write fails after the name was chosen. That brings a
    // second box, and the document keeps the chosen name although no file was made.
    QTest::newRow("Yes, save fails: the text stays, under the chosen name")
        << true << QList<MsgAnswer>{MsgAnswer::Yes} << "no/such/folder/a.mus" << false << 1 << 2
        << false << true;
}

void EditorDocumentTest::askSaveChanges() {
    QFETCH(bool, changed);
    QFETCH(QList<MsgAnswer>, answers);
    QFETCH(QString, saveName);
    QFETCH(bool, mayGo);
    QFETCH(int, changedAfter);
    QFETCH(int, boxes);
    QFETCH(bool, written);
    QFETCH(bool, named);

    DocumentRig rig;
    if (changed) {
        // Type reports the change by itself, unlike writing to the text member directly.
        rig.text.Type(QStringLiteral("d4r4"));
    }
    QCOMPARE(rig.document.textChanged(), changed ? 1 : 0);
    rig.messages.answers = answers;
    // With an empty name no answer is queued, and the save dialog then counts as cancelled.
    if (!saveName.isEmpty()) {
        rig.files.saveAnswers.push_back(rig.file(saveName));
    }
    QCOMPARE(rig.document.AskSaveChanges(), mayGo);
    QCOMPARE(rig.document.textChanged(), changedAfter);
    QCOMPARE(rig.messages.shown.size(), boxes);
    // Only a changed text brings the question, so the first box and the first answer are read only
    // then. Each changed row must therefore list an answer.
    if (changed) {
        QCOMPARE(rig.messages.shown[0].text, kSaveChangesQuestion.toString());
        QCOMPARE(rig.messages.shown[0].buttons, MsgButtons::YesNoCancel);
        QCOMPARE(rig.messages.shown[0].icon, MsgIcon::Exclamation);
        QCOMPARE(rig.document.saveAnswer(), answers.first());
    }
    if (boxes == 2) {
        QCOMPARE(rig.messages.shown[1].icon, MsgIcon::Warning);
        QVERIFY(rig.messages.shown[1].text.contains(QStringLiteral("を保存できませんでした。")));
    }
    QCOMPARE(QFile::exists(rig.file(QStringLiteral("a.mus"))), written);
    if (written) {
        // The file gets CR LF line ends and one after the last line too, while the text in the
        // editor stays d4r4 without it, as checked below.
        QCOMPARE(ReadBytes(rig.file(QStringLiteral("a.mus"))), QByteArray("d4r4\r\n"));
        QCOMPARE(rig.document.caption(), QStringLiteral("曲名　■ a ■"));
    }
    QCOMPARE(rig.text.text, changed ? QStringLiteral("d4r4") : QString());
    QCOMPARE(rig.document.documentPath(), named ? rig.file(saveName) : QString());
}

// Each row starts from a changed text that is given up with No, so the first box is the question
// and a message from the opening comes second.
void EditorDocumentTest::openDocument_data() {
    QTest::addColumn<QString>("name");  // empty: the dialog is cancelled
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("create");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keepsName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("message");  // a part of the one box shown; empty: none

    // The bytes 84 AB are the bar ┃ in Shift_JIS. CR LF becomes a single line feed, and the last
    // line, which has no end in the file, gets one.
    QTest::newRow("a document") << "song.mus" << QByteArray("P120 d4\r\n\x84\xAB r4") << true
                                << "P120 d4\n┃ r4\n"
                                << true << "曲名　■ song ■"
                                << "";
    // An empty file stays an empty text: no line end is added to it.
    QTest::newRow("an empty file")
        << "empty.txt" << QByteArray() << true << "" << true << "曲名　■ empty ■"
        << "";
    // The file does not exist. It opens as an empty document that already has its name, without a
    // message.
    QTest::newRow("a new name") << "new.mus" << QByteArray() << false << "" << true
                                << "曲名　■ new ■"
                                << "";
    // The path is kept although the caption stays that of an untitled document, so the caption
    // does not show whether there is a name.
    QTest::newRow("a name too short for a caption") << "abc" << QByteArray("x") << true << "x\n"
                                                    << true << kUntitled << "";
    // 85 begins a two-byte character, but 20 cannot end one. The first byte becomes U+FFFD, the
    // space stays, and the document opens with a warning.
    QTest::newRow("bytes that are no Shift_JIS")
        << "bad.txt" << QByteArray("d\x85\x20") << true << "d\uFFFD \n"
        << true << "曲名　■ bad ■"
        << "シフトJISとして読めないバイト";
    // One byte over the limit. The file is refused, and the document is left empty and without a
    // name.
    QTest::newRow("too large") << "big.mus" << QByteArray(kMaxDocumentBytes + 1, 'd') << true << ""
                               << false << kUntitled << "大きすぎて開くことができません";
    // A folder cannot be read as a document, yet the name and the caption are taken as for a new
    // file; the warning is the difference.
    QTest::newRow("a folder") << "folder.mus" << QByteArray() << false << "" << true
                              << "曲名　■ folder ■"
                              << "が見つかりません。";
    // No gave the text up for a file; with none chosen it stays, still changed.
    QTest::newRow("cancelled with no name before")
        << "" << QByteArray() << false << "old text" << false << kUntitled << "";
}

void EditorDocumentTest::openDocument() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, create);
    QFETCH(QString, text);
    QFETCH(bool, keepsName);
    QFETCH(QString, caption);
    QFETCH(QString, message);

    DocumentRig rig;
    if (create) {
        QVERIFY(WriteBytes(rig.file(name), bytes));
    }
    // The folder has to exist under the chosen name before the opening.
    if (name == u"folder.mus") {
        QVERIFY(QDir(rig.dir.path()).mkdir(name));
    }
    // Written straight into the member, which calls no handler, so the change is reported by hand
    // on the next line.
    rig.text.text = QStringLiteral("old text");
    rig.document.Text1_Change();
    rig.messages.answers = {MsgAnswer::No};
    if (name.isEmpty()) {
        rig.files.openAnswers.push_back(std::nullopt);
    } else {
        rig.files.openAnswers.push_back(rig.file(name));
    }
    // Both spies start after the setup and so count only what the opening sends.
    QSignalSpy captions(&rig.document, &EditorDocument::captionChanged);
    QSignalSpy busy(&rig.document, &EditorDocument::busyChanged);
    rig.document.OpenDocument();

    QCOMPARE(rig.text.text, text);
    // Every opening that got a name ends with the flag at 0, even a refused one; after a cancelled
    // dialog the old text is still there and still changed.
    QCOMPARE(rig.document.textChanged(), name.isEmpty() ? 1 : 0);
    QCOMPARE(rig.document.documentPath(), keepsName ? rig.file(name) : QString());
    QCOMPARE(rig.document.caption(), caption);
    if (caption != kUntitled) {
        QCOMPARE(captions.size(), 1);
        QCOMPARE(captions[0][0].toString(), caption);
    }
    // Busy is signalled twice, once on and once off. A cancelled dialog never gets that far.
    QCOMPARE(busy.size(), name.isEmpty() ? 0 : 2);
    const QStringList shown = rig.shown();
    QCOMPARE(shown.first(), kSaveChangesQuestion.toString());
    if (message.isEmpty()) {
        QCOMPARE(shown.size(), 1);
    } else {
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown[1].contains(message), qPrintable(shown[1]));
        QCOMPARE(rig.messages.shown[1].icon, MsgIcon::Warning);
    }
}

void EditorDocumentTest::saveCommand_data() {
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saveAsName");  // empty: cancelled, or not asked when named
    QTest::addColumn<QByteArray>("bytes");    // of song.mus afterwards
    QTest::addColumn<int>("changedAfter");
    QTest::addColumn<int>("warnings");

    QTest::newRow("named: saved in place") << true << "d4\nr4"
                                           << "" << QByteArray("d4\r\nr4\r\n") << 0 << 0;
    QTest::newRow("untitled: through Save As") << false << "m8"
                                               << "song.mus" << QByteArray("m8\r\n") << 0 << 0;
    QTest::newRow("untitled, Save As cancelled: quietly nothing")
        << false << "m8"
        << "" << QByteArray("old\r\n") << 1 << 0;
    // The note sign has no code in CP932. The save ends in one warning, and the old file keeps its
    // contents instead of being cut short or filled with substitutes.
    QTest::newRow("a character CP932 cannot hold") << true << "d4 🎵"
                                                   << "" << QByteArray("old\r\n") << 1 << 1;
}

void EditorDocumentTest::saveCommand() {
    QFETCH(bool, named);
    QFETCH(QString, typed);
    QFETCH(QString, saveAsName);
    QFETCH(QByteArray, bytes);
    QFETCH(int, changedAfter);
    QFETCH(int, warnings);

    DocumentRig rig;
    const QString song = rig.file(QStringLiteral("song.mus"));
    // The old contents make both mistakes visible: a save that did not happen and one that should
    // not have.
    QVERIFY(WriteBytes(song, "old\r\n"));
    if (named) {
        // Opening the file is what gives the document its name; the text is then emptied so that
        // the typed text is all there is to save.
        rig.files.openAnswers.push_back(song);
        rig.document.OpenDocument();
        QCOMPARE(rig.text.text, QStringLiteral("old\n"));
        rig.text.text.clear();
    }
    rig.text.Type(typed);
    if (!saveAsName.isEmpty()) {
        rig.files.saveAnswers.push_back(rig.file(saveAsName));
    }
    rig.document.SaveCurrentDocument();
    QCOMPARE(ReadBytes(song), bytes);
    QCOMPARE(rig.document.textChanged(), changedAfter);
    QCOMPARE(int(rig.messages.shown.size()), warnings);
    // Only a document without a name asks for one, and it asks once, even when that dialog is
    // cancelled.
    QCOMPARE(int(rig.files.saveOptions.size()), named ? 0 : 1);
    // The condition reads as (changedAfter == 0 || named), so a named document keeps its caption
    // after a failed save too.
    QCOMPARE(rig.document.caption(),
             changedAfter == 0 || named ? QStringLiteral("曲名　■ song ■") : kUntitled);
}

void EditorDocumentTest::dialogsOpenWithTheLastChosenName() {
    DocumentRig rig;
    // No such file exists, so this opens a new, empty document under that name and leaves no
    // change to ask about later.
    rig.files.openAnswers.push_back(rig.file(QStringLiteral("x.txt")));
    rig.document.OpenDocument();
    rig.files.saveAnswers.push_back(std::nullopt);
    QVERIFY(!rig.document.SaveDocumentAs());
    rig.files.openAnswers.push_back(std::nullopt);
    rig.document.OpenDocument();

    QCOMPARE(rig.files.openOptions.size(), std::size_t{2});
    QCOMPARE(rig.files.openOptions[0].initialFileName, QString());
    // Before any name was chosen, the dialog starts in the current folder with no file name.
    QCOMPARE(rig.files.openOptions[0].initialFolder, QDir::currentPath());
    QCOMPARE(rig.files.openOptions[0].filter, kDocumentFilter.toString());
    QVERIFY(rig.files.openOptions[0].confirmOverwrite);
    QCOMPARE(rig.files.saveOptions[0].initialFileName, rig.file(QStringLiteral("x.txt")));
    // A cancelled open keeps the name last chosen for the dialog; the document keeps its own.
    QCOMPARE(rig.files.openOptions[1].initialFileName, rig.file(QStringLiteral("x.txt")));
    QCOMPARE(rig.document.documentPath(), rig.file(QStringLiteral("x.txt")));
    QCOMPARE(rig.document.dialogFileName(), rig.file(QStringLiteral("x.txt")));
    QVERIFY(rig.messages.shown.empty());
}

void EditorDocumentTest::newDocumentAfterAChange() {
    DocumentRig rig;
    rig.files.openAnswers.push_back(rig.file(QStringLiteral("tune.mus")));
    rig.document.OpenDocument();
    rig.text.Type(QStringLiteral("s4"));
    // Made after the opening, so the caption of tune is not counted.
    QSignalSpy captions(&rig.document, &EditorDocument::captionChanged);

    // Cancel keeps the text and sends no caption; No, further down, empties the document and sends
    // the untitled caption once.
    rig.messages.answers = {MsgAnswer::Cancel};
    rig.document.NewDocument();
    QCOMPARE(rig.text.text, QStringLiteral("s4"));
    QCOMPARE(captions.size(), 0);

    rig.messages.answers = {MsgAnswer::No};
    rig.document.NewDocument();
    QCOMPARE(rig.text.text, QString());
    QCOMPARE(rig.document.textChanged(), 0);
    QCOMPARE(rig.document.documentPath(), QString());
    QCOMPARE(captions.size(), 1);
    QCOMPARE(captions[0][0].toString(), kUntitled);
    // Neither the opening nor the discarded change may have created the file.
    QVERIFY(!QFile::exists(rig.file(QStringLiteral("tune.mus"))));
}

void EditorDocumentTest::closingAndRestoring() {
    DocumentRig rig;
    // Restored text counts as changed at once, since it is in no file yet.
    rig.document.RestoreUnsavedText(QStringLiteral("kept"), rig.file(QStringLiteral("k.mus")),
                                    QStringLiteral("曲名　■ k ■"));
    QCOMPARE(rig.text.text, QStringLiteral("kept"));
    QCOMPARE(rig.document.textChanged(), 1);
    QCOMPARE(rig.document.caption(), QStringLiteral("曲名　■ k ■"));

    // Two answers for two questions: the first goes to CloseDocument, the second to SettleChanges.
    // After Cancel both return false, and the name stays.
    rig.messages.answers = {MsgAnswer::Cancel, MsgAnswer::Cancel};
    QVERIFY(!rig.document.CloseDocument());
    QCOMPARE(rig.document.documentPath(), rig.file(QStringLiteral("k.mus")));
    QVERIFY(!rig.document.SettleChanges());

    rig.messages.answers = {MsgAnswer::No};
    QVERIFY(rig.document.SettleChanges());
    // Here No does clear the flag, unlike in AskSaveChanges, where it stays at 1.
    QCOMPARE(rig.document.textChanged(), 0);
    // Nothing changed any more: the closing asks nothing and forgets the name.
    QVERIFY(rig.document.CloseDocument());
    QCOMPARE(rig.document.documentPath(), QString());
    // Two Cancels and one No make three boxes, so the last closing added none.
    QCOMPARE(rig.messages.shown.size(), 3);

    // An empty caption is replaced by the untitled one.
    rig.document.RestoreUnsavedText(QStringLiteral("again"), QString(), QString());
    QCOMPARE(rig.document.caption(), kUntitled);
    // Clears the flag without a question, so AskSaveChanges answers true at once and the count of
    // boxes stays at three.
    rig.document.ForgetChanges();
    QVERIFY(rig.document.AskSaveChanges());
    QCOMPARE(rig.messages.shown.size(), 3);
}

}  // namespace ob

// Runs on a QCoreApplication without a display, which is enough as long as the rig creates no
// widgets.
QTEST_GUILESS_MAIN(ob::EditorDocumentTest)
#include "tst_editor_document.moc"
