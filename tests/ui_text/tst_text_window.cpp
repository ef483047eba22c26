#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QToolButton>
#include <algorithm>
#include <memory>

#include "kit/form_lifecycle.h"
#include "kit/twips.h"
#include "playback/launcher.h"
#include "settings/module1.h"
#include "tests/support/services_harness.h"
#include "tests/support/test_files.h"
#include "ui/app_services.h"
#include "ui/text/document_file.h"
#include "ui/text/text_window.h"

namespace ob {

using test::ReadBytes;
using test::WriteBytes;

namespace {

using test::EditorHarness;
using test::FakeScoreWindowLink;
using test::ScriptedFileDialogs;
using test::ScriptedMessageBoxes;
using test::ServicesHarness;

// Expected window title of a document that has a name. The name comes without folder and
// extension, so song.mus is checked against Caption("song"); an untitled document shows 新規作成 and
// does not go through here.
QString Caption(const QString& name) {
    return QStringLiteral("曲名　■ ") + name + QStringLiteral(" ■");
}

// One event of an input method: the text it shows under composition, the text it
// commits, and whether it marks the composition's look (underline, caret).
struct ImeStep {
    // Text under composition is not part of the document, so toPlainText leaves it out until a
    // step commits something.
    QString preedit;
    QString commit;
    bool styled = false;
};
using ImeSteps = QList<ImeStep>;

}  // namespace
}  // namespace ob

// Declared before its first use in a test table.
Q_DECLARE_METATYPE(ob::ImeSteps)

namespace ob {
namespace {

// Builds one input method event from the step and delivers it with sendEvent, which returns only
// after the widget has handled it, so a test can check the editor right afterwards without
// waiting.
void SendImeStep(QWidget* target, const ImeStep& step) {
    QList<QInputMethodEvent::Attribute> attributes;
    if (step.styled) {
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        // The underline covers the whole preedit but at least one character: for かん the length is
        // 2, and for an empty preedit it is 1 instead of 0. The empty case makes an event that
        // carries attributes and no text at all.
        attributes.append({QInputMethodEvent::TextFormat, 0,
                           static_cast<int>(std::max<qsizetype>(step.preedit.size(), 1)),
                           underline});
        attributes.append({QInputMethodEvent::Cursor, 0, 1, QVariant()});
    }
    QInputMethodEvent event(step.preedit, attributes);
    if (!step.commit.isEmpty()) {
        event.setCommitString(step.commit);
    }
    QCoreApplication::sendEvent(target, &event);
}

// The controls in the order Tab visits them, from the window round to itself.
QString TabChain(QWidget& window) {
    // Widgets without an object name appear as their class name in angle brackets, so a failed
    // comparison still shows where they stand. The focus chain is a ring that normally leads back
    // to the window; the cap of 500 names ends the walk if it does not.
    QStringList tab;
    QWidget* widget = &window;
    do {
        tab.append(widget->objectName().isEmpty() ? QStringLiteral("<%1>").arg(QString::fromLatin1(
                                                        widget->metaObject()->className()))
                                                  : widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget != &window && tab.size() < 500);
    return tab.join(u' ');
}

}  // namespace

// Test object whose private slots Qt Test calls by name: init and cleanup run around each data
// row, and a slot ending in _data fills the table for its partner. A new test therefore needs its
// declaration here among the slots, while helpers belong in the private part, where they are not
// run as tests.
class TestTextWindow : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void startsEmptyAndUntitled();
    void controlsHoldTheirEntries();
    void startFontSize_data();
    void startFontSize();
    void tabWalksTheControlsAsDesigned_data();
    void tabWalksTheControlsAsDesigned();
    void textAreaFollowsTheWindowSize_data();
    void textAreaFollowsTheWindowSize();

    void openReadsFileWithLineEnds_data();
    void openReadsFileWithLineEnds();
    void openEmptyFileGivesEmptyUnchangedDocument();
    void openTooLargeFileIsRefusedAndUntitled_data();
    void openTooLargeFileIsRefusedAndUntitled();
    void largestDocumentsOpenWholeAndStayEditable_data();
    void largestDocumentsOpenWholeAndStayEditable();
    void openMalformedFileWarnsAndSaveRefuses();
    void openNewNameKeepsNameAndSaveCreatesIt();
    void cancelledOpenKeepsTheDocument_data();
    void cancelledOpenKeepsTheDocument();

    void saveCurrentAsksForNameOnlyWhenUntitled();
    void saveAsCaptionByNameLength_data();
    void saveAsCaptionByNameLength();
    void failedSaveIsReportedAndStaysChanged_data();
    void failedSaveIsReportedAndStaysChanged();
    void dialogNamePersistsAndCancelLeavesIt();

    void askSaveChanges_data();
    void askSaveChanges();
    void exitMenuRunsTheClosing();

    void newLineGoesToTheEnd_data();
    void newLineGoesToTheEnd();
    void pasteCopyCutUndo();
    void unknownToolbarKeyDoesNothing();
    void phraseButtonsPasteTheirBox();
    void chordButton_data();
    void chordButton();
    void typingStopsAtTheLimit();
    void inputMethodEventsMarkOnlyRealChanges_data();
    void inputMethodEventsMarkOnlyRealChanges();

    void fontSizeOk_data();
    void fontSizeOk();

    void monitorWritesAndLaunches_data();
    void monitorWritesAndLaunches();
    void monitorWithWrongPlayerPath();
    void monitorWriteFailureStartsNoPlayer_data();
    void monitorWriteFailureStartsNoPlayer();

    void backButtonSwitchesAndKeepsDocument();

  private:
    // Has to be called before the helpers below, since they reach through m_form, which is null
    // until then.
    Form3& Make(const QString& fontSize = QString());
    QPlainTextEdit* text1() const { return m_form->editorText(); }
    QString text() const { return text1()->toPlainText(); }
    void ClickToolbar(const QString& key);
    void Trigger(const QString& menuItem);
    QPushButton* button(const QString& name) const { return m_form->findChild<QPushButton*>(name); }
    QComboBox* combo(const char* name) const {
        return m_form->findChild<QComboBox*>(QString::fromLatin1(name));
    }
    // Opens `name` of the temporary folder through the toolbar.
    void OpenFile(const char* name, const QByteArray& bytes);
    void Select(int from, int to);
    void TypeAtEnd(const QString& text);
    void ExpectNoStrayDialogs() const;

    // The window is built from references into the harness, so the harness is declared first and,
    // by member order, destroyed last. cleanup keeps the same order explicitly.
    std::unique_ptr<ServicesHarness> m_h;
    std::unique_ptr<Form3> m_form;
};

// A new harness for each row means that settings, queued answers, recorded messages and the
// temporary folder cannot carry over from one row to the next.
void TestTextWindow::init() {
    m_h = std::make_unique<ServicesHarness>(EditorHarness());
    QVERIFY(m_h->dir.isValid());
}

// The window goes first because it was built on the harness's services and link; the other order
// would leave it with dangling references while it is being destroyed.
void TestTextWindow::cleanup() {
    m_form.reset();
    m_h.reset();
}

// Stores the font size before the window is constructed, because the window takes its starting
// size from the settings. The activation wait is there for the key presses that follow. It can
// only warn: QVERIFY contains a plain return, which does not compile in a function that returns a
// reference.
Form3& TestTextWindow::Make(const QString& fontSize) {
    m_h->settings.EditorFontSize = fontSize;
    m_form = std::make_unique<Form3>(m_h->services, m_h->link);
    m_form->ShowEditor();
    if (!QTest::qWaitForWindowActive(m_form.get())) {
        qWarning("the editor window did not become active");
    }
    return *m_form;
}

// The toolbar buttons carry their key as object name, so 開く finds the open button. The click is a
// real mouse event and needs the button to be visible. A failed check here returns from this
// helper only; the calling test is still entered again after it.
void TestTextWindow::ClickToolbar(const QString& key) {
    auto* button = m_form->findChild<QToolButton*>(key);
    QVERIFY2(button, qPrintable(key));
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
}

// Finds the action by object name, which can differ from the text in the menu: the font item is
// named フォント but reads フォントサイズ設定. The action is fired directly, without opening the menu.
void TestTextWindow::Trigger(const QString& menuItem) {
    QAction* action = m_form->findChild<QAction*>(menuItem);
    QVERIFY2(action, qPrintable(menuItem));
    action->trigger();
}

// Writes the file, queues its path as the answer of the open dialog and clicks open. If the
// document has unsaved changes, the caller must queue an answer to the save question first, as
// typingStopsAtTheLimit does. On return the document has the path and counts as unchanged.
void TestTextWindow::OpenFile(const char* name, const QByteArray& bytes) {
    const QString path = m_h->file(name);
    QVERIFY(WriteBytes(path, bytes));
    m_h->files.openAnswers.push_back(path);
    ClickToolbar(QStringLiteral("開く"));
    QCOMPARE(m_form->documentPath(), path);
    QCOMPARE(m_form->textChanged(), 0);
}

// The first setPosition moves anchor and caret together, the second only the caret. A line break
// counts as one position, so in "abc\ndef" 1 to 5 selects "bc\nd". Equal values give a bare caret
// without a selection.
void TestTextWindow::Select(int from, int to) {
    QTextCursor cursor = text1()->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    text1()->setTextCursor(cursor);
}

// Sends real key presses, so the change flag, the undo history and the typing limit all take part,
// unlike with setPlainText. Return is pressed between the pieces: "\nd" splits into an empty piece
// and "d", which gives Return and then d.
void TestTextWindow::TypeAtEnd(const QString& text) {
    text1()->moveCursor(QTextCursor::End);
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            QTest::keyClick(text1(), Qt::Key_Return);
        }
        QTest::keyClicks(text1(), lines[i]);
    }
}

// Checks both directions: the unscripted counters must be zero, and the answer queues must be used
// up. The second half catches a dialog that a test expected but that never opened.
void TestTextWindow::ExpectNoStrayDialogs() const {
    QCOMPARE(m_h->messages.unscripted, 0);
    QCOMPARE(m_h->files.unscripted, 0);
    QVERIFY(m_h->messages.answers.empty());
    QVERIFY(m_h->files.openAnswers.empty());
    QVERIFY(m_h->files.saveAnswers.empty());
}

void TestTextWindow::startsEmptyAndUntitled() {
    Form3& form = Make();
    QCOMPARE(form.windowTitle(), QStringLiteral("新規作成"));
    QCOMPARE(text(), QString());
    QCOMPARE(form.textChanged(), 0);
    QCOMPARE(form.documentPath(), QString());
    QCOMPARE(form.dialogFileName(), QString());
    QVERIFY(form.isLoaded());
    QCOMPARE(m_h->registry.loadedCount(), 1);
    QCOMPARE(text1()->lineWrapMode(), QPlainTextEdit::NoWrap);
    // The size list and its ok button start hidden; fontSizeOk follows how the menu item brings
    // them up and how ok puts them away again.
    QVERIFY(!combo("Combo2")->isVisible());
    QVERIFY(!button(QStringLiteral("Command5"))->isVisible());
    QVERIFY(m_h->messages.shown.empty());
}

void TestTextWindow::controlsHoldTheirEntries() {
    Make();
    QComboBox* chords = combo("Combo1");
    QVERIFY(chords->isEditable());
    QCOMPARE(chords->currentText(), QStringLiteral("ｺｰﾄﾞ"));
    QStringList entries;
    for (int i = 0; i < chords->count(); ++i) {
        entries.append(chords->itemText(i));
    }
    // The order and the exact text matter beyond the look of the list: chordButton picks entries
    // by index, 1 for Am and 20 for the last one, and expects the leading blank and the quotes to
    // arrive in the editor unchanged.
    QCOMPARE(entries, (QStringList{" 'A'",  " 'Am'", " 'A7'", " 'B'",  " 'Bm'", " 'B7'", " 'C'",
                                   " 'Cm'", " 'C7'", " 'D'",  " 'Dm'", " 'D7'", " 'E'",  " 'Em'",
                                   " 'E7'", " 'F'",  " 'Fm'", " 'F7'", " 'G'",  " 'Gm'", " 'G7'"}));

    QComboBox* sizes = combo("Combo2");
    QVERIFY(!sizes->isEditable());
    QCOMPARE(sizes->currentText(), QString());
    QStringList sizeEntries;
    for (int i = 0; i < sizes->count(); ++i) {
        sizeEntries.append(sizes->itemText(i));
    }
    QCOMPARE(sizeEntries, (QStringList{"9", "10", "11", "12", "14", "16", "18", "20", "22", "24"}));

    auto* toolbar = m_form->findChild<QWidget*>(QStringLiteral("Toolbar1"));
    QStringList keys;
    QStringList tips;
    int right = 0;
    for (QAction* action : toolbar->actions()) {
        // The key sits in the action's data, because the buttons show only an icon and their text
        // must stay empty. The same key is passed to Toolbar1_ButtonClick.
        keys.append(action->data().toString());
        tips.append(action->toolTip());
        QVERIFY(action->text().isEmpty());
        QCOMPARE(action->icon().pixmap(16, 16).size(), QSize(16, 16));
        auto* button = toolbar->findChild<QToolButton*>(action->objectName());
        QVERIFY(button);
        QCOMPARE(button->defaultAction(), action);
        // Every button is shown in full inside the toolbar, none folded away.
        QVERIFY(button->isVisible());
        QVERIFY(toolbar->rect().contains(button->geometry()));
        // right() is the last pixel column of the previous button. A button 24 wide at x 0 ends at
        // 23, so a neighbour starting at 24 passes, while one placed to the left of that column
        // fails. This ties the order on screen to the order of the actions.
        QVERIFY(button->x() >= right);
        right = button->geometry().right();
    }
    QCOMPARE(keys, (QStringList{"開く", "上書き保存", "切り取り", "ｺﾋﾟｰ", "貼り付け", "元に戻す",
                                "新行"}));
    QCOMPARE(tips, (QStringList{"開く", "上書き保存", "切り取り", "ｺﾋﾟｰ", "貼り付け", "元に戻す",
                                "新しい行に移る"}));

    QStringList menus;
    for (QAction* menu : m_form->menuBar()->actions()) {
        QStringList items;
        for (QAction* item : menu->menu()->actions()) {
            // Each menu is flattened into one string, title, colon and items, with a dash for a
            // separator, so that one comparison covers texts, order and grouping.
            items.append(item->isSeparator() ? QStringLiteral("-") : item->text());
            QVERIFY(item->shortcut().isEmpty());
        }
        menus.append(menu->text() + u':' + items.join(u','));
    }
    QCOMPARE(menus,
             (QStringList{"ﾌｧｲﾙ:名前をつけて保存,-,終了", "ﾃｷｽﾄ:新規作成,フォントサイズ設定"}));

    QCOMPARE(button(QStringLiteral("Command1"))->text(), QStringLiteral("モニタ"));
    QCOMPARE(button(QStringLiteral("Command2"))->text(), QStringLiteral("戻る"));
    QCOMPARE(button(QStringLiteral("Command5"))->text(), QStringLiteral("ok"));
    for (int i = 0; i < Form3::kPhraseCount; ++i) {
        QVERIFY(m_form->phraseBox(i)->isVisible());
        QVERIFY(button(QStringLiteral("Command3(%1)").arg(i))->text().isEmpty());
    }
}

// Settings that give no usable size must leave the designed 11.25 points in place. That covers not
// only empty and non-numeric text but also zero, a negative number and 1e9, which do parse as
// numbers.
void TestTextWindow::startFontSize_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<double>("points");
    QTest::newRow("empty keeps the designed size") << "" << 11.25;
    QTest::newRow("zero keeps the designed size") << "0" << 11.25;
    QTest::newRow("not a number") << "abc" << 11.25;
    QTest::newRow("negative") << "-5" << 11.25;
    QTest::newRow("absurdly large") << "1e9" << 11.25;
    QTest::newRow("24") << "24" << 24.0;
    // Leading blanks and trailing letters are tolerated: " 9x" gives 9 points, while "abc", which
    // has no number in front, falls back to the designed size.
    QTest::newRow("lenient") << " 9x" << 9.0;
}

void TestTextWindow::startFontSize() {
    QFETCH(QString, setting);
    QFETCH(double, points);
    Make(setting);
    QCOMPARE(text1()->font().pointSizeF(), points);
    // The stored setting stays exactly as it was, even when it could not be used; reading it at
    // the start must not write a corrected value back.
    QCOMPARE(m_h->settings.EditorFontSize, setting);
    QCOMPARE(m_form->textChanged(), 0);
}

void TestTextWindow::tabWalksTheControlsAsDesigned_data() {
    QTest::addColumn<bool>("byShowing");
    QTest::newRow("hidden as loaded") << false;
    QTest::newRow("after being shown") << true;
}

void TestTextWindow::tabWalksTheControlsAsDesigned() {
    QFETCH(bool, byShowing);
    // A local window is used instead of Make, which would show and activate it. The false row can
    // so inspect the focus chain of a window that has never been on screen, and the true row shows
    // that showing and hiding leave the order alone.
    Form3 window(m_h->services, m_h->link);
    if (byShowing) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.hide();
    }
    // Tab goes from box to box, the chord controls, then the editor text, as designed.
    const QString tab = TabChain(window);
    // The chain is compared in two stretches, so what stands between Combo1 and Command4, or
    // before Text2(9), is left open. On failure the whole chain is printed.
    QVERIFY2(tab.contains(QStringLiteral("Text2(9) Command3(9) Combo1")), qPrintable(tab));
    QVERIFY2(tab.contains(QStringLiteral("Command4 Command2 Command1 Combo2 Command5 Text1")),
             qPrintable(tab));
}

void TestTextWindow::textAreaFollowsTheWindowSize_data() {
    QTest::addColumn<QSize>("change");
    QTest::newRow("larger") << QSize(300, 200);
    QTest::newRow("wider only") << QSize(250, 0);
    QTest::newRow("smaller") << QSize(-200, -150);
    QTest::newRow("back to the designed size") << QSize(0, 0);
}

void TestTextWindow::textAreaFollowsTheWindowSize() {
    QFETCH(QSize, change);
    Make();
    QWidget* client = m_form->centralWidget();
    const QSize designedClient(Px(11130), Px(7290));
    QCOMPARE(client->size(), designedClient);
    // Position and size are given in twips, the unit of the form's design, and converted to pixels
    // in the same way as the client size above.
    const QRect designed = TwipsRect(0, 750, 11085, 6525);
    QCOMPARE(text1()->geometry(), designed);
    const QRect phraseBox = m_form->phraseBox(9)->geometry();
    const QRect back = button(QStringLiteral("Command2"))->geometry();

    // A step away first, so that even the designed size comes from a resize.
    m_form->resize(m_form->size() + QSize(40, 40));
    QTRY_COMPARE(client->size(), designedClient + QSize(40, 40));
    // The window is now 40 pixels larger each way, so taking 40 off and adding the change ends at
    // the designed size plus the change. For the row "smaller" the client goes from +40, +40 to
    // -200, -150. The checks on the client size poll, because a resize may reach the window later.
    m_form->resize(m_form->size() - QSize(40, 40) + change);
    QTRY_COMPARE(client->size(), designedClient + change);
    // The top left corner stays and the text area takes the full change: a window 250 wider gives
    // a text area 250 wider and no higher.
    QCOMPARE(text1()->geometry(), QRect(designed.topLeft(), designed.size() + change));
    // The margins to the right and bottom edges stay; nothing else moves.
    QCOMPARE(client->width() - text1()->geometry().right(),
             designedClient.width() - designed.right());
    QCOMPARE(m_form->phraseBox(9)->geometry(), phraseBox);
    QCOMPARE(button(QStringLiteral("Command2"))->geometry(), back);
}

// Line ends become single line feeds in the editor, and a last line without one is given one on
// opening, so "abc\r\ndef" and "abc\r\ndef\r\n" load as the same text.
void TestTextWindow::openReadsFileWithLineEnds_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("CR LF") << QByteArray("abc\r\ndef\r\n") << "abc\ndef\n";
    QTest::newRow("no final line end") << QByteArray("abc\r\ndef") << "abc\ndef\n";
    // The literal is split before d4 because a hex escape takes in all hex digits that follow;
    // joined, \xab and d4 would be read as one oversized escape.
    QTest::newRow("japanese") << QByteArray(
                                     "\x82\xa9\x82\xa6\x82\xe9\x84\xab"
                                     "d4\r\n")
                              << QStringLiteral("かえる┃d4\n");
}

void TestTextWindow::openReadsFileWithLineEnds() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    Make();
    OpenFile("song.mus", bytes);
    QCOMPARE(this->text(), text);
    QCOMPARE(m_form->windowTitle(), Caption(QStringLiteral("song")));
    QVERIFY(m_h->messages.shown.empty());

    // Saved as it is, it comes back with one line end more.
    ClickToolbar(QStringLiteral("上書き保存"));
    // Works out the saved bytes from the opened ones. "abc\r\ndef" loads as "abc\ndef\n", and
    // saving adds a line end after the text, which gives "abc\r\ndef\r\n\r\n". Opening completes
    // the last line and saving adds another end, hence the two separate steps here.
    QByteArray expected = bytes;
    if (!expected.endsWith("\r\n")) {
        expected += "\r\n";
    }
    QCOMPARE(ReadBytes(m_h->file("song.mus")), expected + "\r\n");
    ExpectNoStrayDialogs();
}

void TestTextWindow::openEmptyFileGivesEmptyUnchangedDocument() {
    Make();
    OpenFile("empty.txt", QByteArray());
    QCOMPARE(text(), QString());
    QCOMPARE(m_form->windowTitle(), Caption(QStringLiteral("empty")));
    QVERIFY(m_h->messages.shown.empty());
    ExpectNoStrayDialogs();
}

void TestTextWindow::openTooLargeFileIsRefusedAndUntitled_data() {
    QTest::addColumn<QByteArray>("bytes");  // empty: a sparse file of 50 MB
    QTest::newRow("sparse 50 MB") << QByteArray();
    // This row and the next exceed the limit by a single byte, one made of nothing but line ends
    // and one without any, so the refusal is seen to depend on the byte count and not on the
    // number or length of lines.
    QTest::newRow("line ends, one byte over") << QByteArray(kMaxDocumentBytes + 1, '\n');
    QTest::newRow("one line, one byte over") << QByteArray(kMaxDocumentBytes + 1, 'c');
    QTest::newRow("the old limit of 16 MB") << QByteArray(qint64{16} * 1024 * 1024, '\n');
}

void TestTextWindow::openTooLargeFileIsRefusedAndUntitled() {
    QFETCH(QByteArray, bytes);
    Make();
    const QString big = m_h->file("big.mus");
    if (bytes.isEmpty()) {
        QFile file(big);
        // Resizing gives the file its 50 MB length without the test having to build and write that
        // much data.
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64{50} * 1024 * 1024));
    } else {
        QVERIFY(WriteBytes(big, bytes));
    }
    const qint64 size = QFileInfo(big).size();
    // The typed text makes opening ask about changes first. The question is therefore message 0,
    // answered with No, and the refusal is message 1.
    TypeAtEnd(QStringLiteral("old"));
    m_h->messages.answers.push_back(MsgAnswer::No);
    m_h->files.openAnswers.push_back(big);
    ClickToolbar(QStringLiteral("開く"));

    QCOMPARE(m_h->messages.shown.size(), 2);
    QCOMPARE(m_h->messages.shown[1].buttons, MsgButtons::Ok);
    QVERIFY(m_h->messages.shown[1].text.contains(QStringLiteral("big.mus")));
    // The message names the limit the editor keeps.
    QVERIFY2(m_h->messages.shown[1].text.contains(QStringLiteral("（256 KB まで）")),
             qPrintable(m_h->messages.shown[1].text));
    // The old text is gone although the open was refused: No had given it up, and a file had been
    // chosen. The window ends as a new untitled document instead of keeping the old text under the
    // name of the large file.
    QCOMPARE(text(), QString());
    QCOMPARE(m_form->documentPath(), QString());
    QCOMPARE(m_form->windowTitle(), QStringLiteral("新規作成"));
    QCOMPARE(m_form->textChanged(), 0);

    // Saving now asks for a name: the big file is never replaced by what the editor holds.
    TypeAtEnd(QStringLiteral("x"));
    // An empty optional stands for a cancelled dialog. That the dialog came up at all proves the
    // document has no path; a remembered one would have let the save overwrite the large file.
    m_h->files.saveAnswers.push_back(std::nullopt);
    ClickToolbar(QStringLiteral("上書き保存"));
    QCOMPARE(m_h->files.saveOptions.size(), std::size_t{1});
    QCOMPARE(QFileInfo(big).size(), size);
    ExpectNoStrayDialogs();
}

void TestTextWindow::largestDocumentsOpenWholeAndStayEditable_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QByteArray line("t120 cdefg>c<ab 'C'4\r\n");
    // Fills the limit with as many whole 22-byte lines as fit and pads the rest with r, so the
    // size is exact even where 22 does not divide the limit. The padding is a last line without an
    // end, which is why the expected text gets one more line feed below.
    QByteArray shortLines = line.repeated(kMaxDocumentBytes / line.size());
    shortLines.append(kMaxDocumentBytes - shortLines.size(), 'r');
    QString shortText = QString::fromLatin1(shortLines);
    shortText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTest::newRow("line ends") << QByteArray(kMaxDocumentBytes, '\n')
                               << QString(kMaxDocumentBytes, u'\n');
    QTest::newRow("one line") << QByteArray(kMaxDocumentBytes, 'c')
                              << QString(kMaxDocumentBytes, u'c') + u'\n';
    QTest::newRow("short lines") << shortLines << shortText + u'\n';
    // Each line takes four bytes, two for か and two for the line end, so the limit has to be a
    // multiple of four; the size check at the start of the test would expose any other value.
    QTest::newRow("two-byte characters")
        << QByteArray("\x82\xa9\r\n").repeated(kMaxDocumentBytes / 4)
        << QStringLiteral("か\n").repeated(kMaxDocumentBytes / 4);
}

// A file of exactly the limit opens whole, with nothing to undo and the cursor at
// its start; a key still changes it and a save writes it back.
void TestTextWindow::largestDocumentsOpenWholeAndStayEditable() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(bytes.size(), kMaxDocumentBytes);
    Make();
    OpenFile("big.mus", bytes);
    QCOMPARE(this->text(), text);
    QVERIFY(m_h->messages.shown.empty());
    QCOMPARE(text1()->textCursor().position(), 0);
    QVERIFY(!text1()->document()->isUndoAvailable());
    // The editor has one block more than there are line feeds, since a final line feed opens an
    // empty last block. A lost or merged line in a large file would show here.
    QCOMPARE(text1()->document()->blockCount(), text.count(u'\n') + 1);

    text1()->moveCursor(QTextCursor::End);
    QTest::keyClick(text1(), Qt::Key_Backspace);
    QCOMPARE(m_form->textChanged(), 1);
    ClickToolbar(QStringLiteral("上書き保存"));
    QCOMPARE(m_form->textChanged(), 0);
    // Backspace has removed the final line feed and saving puts one back: "c\n" becomes "c" and is
    // written as "c\r\n". Single line feeds also go back as CR LF, so the row made only of line
    // ends doubles in size on disk, and the save must still succeed.
    QString saved = text.chopped(1) + u'\n';
    saved.replace(u'\n', QStringLiteral("\r\n"));
    QCOMPARE(ReadBytes(m_h->file("big.mus")), EncodeAnsi(saved).bytes);
    ExpectNoStrayDialogs();
}

// A byte that cannot be decoded shows up as U+FFFD, and opening warns about it. As long as that
// character is in the text, saving is refused, which keeps the original bytes on disk: writing
// would replace \xff for good. The document stays marked as changed.
void TestTextWindow::openMalformedFileWarnsAndSaveRefuses() {
    Make();
    OpenFile("bad.mus", QByteArray("ab\xff"
                                   "cd\r\n"));
    QVERIFY(text().contains(QChar(0xFFFD)));
    QCOMPARE(m_form->windowTitle(), Caption(QStringLiteral("bad")));
    QCOMPARE(m_h->messages.shown.size(), 1);
    QVERIFY(m_h->messages.shown[0].text.contains(QChar(0xFFFD)));

    TypeAtEnd(QStringLiteral("e"));
    ClickToolbar(QStringLiteral("上書き保存"));
    QCOMPARE(m_h->messages.shown.size(), 2);
    QVERIFY(m_h->messages.shown[1].text.contains(QStringLiteral("U+FFFD")));
    QCOMPARE(m_form->textChanged(), 1);
    QCOMPARE(ReadBytes(m_h->file("bad.mus")), QByteArray("ab\xff"
                                                         "cd\r\n"));
    ExpectNoStrayDialogs();
}

// A name without a file gives an empty, unchanged document that already has its path. The first
// save therefore creates the file without asking for a name, and opening shows no error message.
void TestTextWindow::openNewNameKeepsNameAndSaveCreatesIt() {
    Make();
    // The open dialog takes a name typed for a file that is not there yet.
    const QString gone = m_h->file("gone.mus");
    m_h->files.openAnswers.push_back(gone);
    ClickToolbar(QStringLiteral("開く"));
    QCOMPARE(m_h->messages.shown.size(), 0);
    QCOMPARE(text(), QString());
    QCOMPARE(m_form->documentPath(), gone);
    QCOMPARE(m_form->windowTitle(), Caption(QStringLiteral("gone")));
    QCOMPARE(m_form->textChanged(), 0);

    TypeAtEnd(QStringLiteral("cde"));
    ClickToolbar(QStringLiteral("上書き保存"));
    QCOMPARE(ReadBytes(gone), QByteArray("cde\r\n"));
    QCOMPARE(m_form->textChanged(), 0);
    ExpectNoStrayDialogs();
}

// The answers column doubles as the expected number of questions: an unchanged document has an
// empty list, a changed one a single No.
void TestTextWindow::cancelledOpenKeepsTheDocument_data() {
    QTest::addColumn<bool>("openFirst");
    QTest::addColumn<bool>("newDocument");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<MsgAnswer>>("answers");
    // No to the question gives the text up only for a file that is chosen.
    QTest::newRow("changed, no file yet, No") << false << false << "abc" << QList{MsgAnswer::No};
    QTest::newRow("unchanged after a new document")
        << true << true << QString() << QList<MsgAnswer>{};
    QTest::newRow("changed named document, No") << true << false << "\nd" << QList{MsgAnswer::No};
    QTest::newRow("unchanged named document") << true << false << QString() << QList<MsgAnswer>{};
}

void TestTextWindow::cancelledOpenKeepsTheDocument() {
    QFETCH(bool, openFirst);
    QFETCH(bool, newDocument);
    QFETCH(QString, typed);
    QFETCH(QList<MsgAnswer>, answers);
    Make();
    if (openFirst) {
        OpenFile("a.mus", "first\r\n");
        // A file of the same name changed on the disk is not read again either.
        QVERIFY(WriteBytes(m_h->file("a.mus"), "second\r\n"));
    }
    if (newDocument) {
        Trigger(QStringLiteral("新規作成"));
    }
    if (!typed.isEmpty()) {
        TypeAtEnd(typed);
    }
    // The local name hides the member function of the same name, so the later reads of the editor
    // have to go through this->text().
    const QString text = this->text();
    const QString path = m_form->documentPath();
    const QString caption = m_form->windowTitle();
    const std::int16_t changed = m_form->textChanged();
    const std::size_t dialogsBefore = m_h->files.openOptions.size();

    m_h->messages.answers = answers;
    m_h->files.openAnswers.push_back(std::nullopt);
    ClickToolbar(QStringLiteral("開く"));

    QCOMPARE(m_h->files.openOptions.size(), dialogsBefore + 1);
    QCOMPARE(qsizetype(m_h->messages.shown.size()), answers.size());
    QCOMPARE(this->text(), text);
    QCOMPARE(m_form->documentPath(), path);
    QCOMPARE(m_form->windowTitle(), caption);
    QCOMPARE(m_form->textChanged(), changed);
    // The dialog still opens at the name last chosen.
    QCOMPARE(m_h->files.openOptions.back().initialFileName,
             openFirst ? m_h->file("a.mus") : QString());
    ExpectNoStrayDialogs();

    // The next open that chooses a file replaces the text.
    m_h->messages.answers = answers;
    QVERIFY(WriteBytes(m_h->file("b.mus"), "cde\r\n"));
    m_h->files.openAnswers.push_back(m_h->file("b.mus"));
    ClickToolbar(QStringLiteral("開く"));
    QCOMPARE(this->text(), QStringLiteral("cde\n"));
    QCOMPARE(m_form->windowTitle(), Caption(QStringLiteral("b")));
    QCOMPARE(m_form->textChanged(), 0);
}

void TestTextWindow::saveCurrentAsksForNameOnlyWhenUntitled() {
    Make();
    TypeAtEnd(QStringLiteral("abc"));
    const QString path = m_h->file("new.mus");
    m_h->files.saveAnswers.push_back(path);
    ClickToolbar(QStringLiteral("上書き保存"));
    QCOMPARE(ReadBytes(path), QByteArray("abc\r\n"));
    QCOMPARE(m_form->documentPath(), path);
    QCOMPARE(m_form->windowTitle(), Caption(QStringLiteral("new")));
    QCOMPARE(m_form->textChanged(), 0);

    TypeAtEnd(QStringLiteral("\nd"));
    QCOMPARE(m_form->textChanged(), 1);
    ClickToolbar(QStringLiteral("上書き保存"));
    QCOMPARE(m_h->files.saveOptions.size(), std::size_t{1});
    // Saving leaves the editor text alone: the line end added in the file is not added in the
    // window. Typing Return and d after "abc" therefore gives two lines in the file, with no empty
    // line between them.
    QCOMPARE(ReadBytes(path), QByteArray("abc\r\nd\r\n"));
    QCOMPARE(m_form->textChanged(), 0);
    QVERIFY(m_h->messages.shown.empty());
    ExpectNoStrayDialogs();
}

// The caption drops the last four characters of the file name, whatever they are. test.mus leaves
// test, mysong leaves my, and a.mu leaves nothing between the marks. With fewer than four
// characters, as in abc, the caption is not changed at all, though the file is saved and becomes
// the document's path.
void TestTextWindow::saveAsCaptionByNameLength_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("with extension") << "test.mus" << Caption(QStringLiteral("test"));
    QTest::newRow("four characters") << "a.mu" << Caption(QString());
    QTest::newRow("three characters keep the caption") << "abc" << QStringLiteral("新規作成");
    QTest::newRow("no extension") << "mysong" << Caption(QStringLiteral("my"));
}

void TestTextWindow::saveAsCaptionByNameLength() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    Make();
    TypeAtEnd(QStringLiteral("cde"));
    const QString path = m_h->dir.filePath(name);
    m_h->files.saveAnswers.push_back(path);
    Trigger(QStringLiteral("名前をつけて保存"));
    QCOMPARE(ReadBytes(path), QByteArray("cde\r\n"));
    QCOMPARE(m_form->windowTitle(), caption);
    QCOMPARE(m_form->textChanged(), 0);
    QCOMPARE(m_form->documentPath(), path);
    ExpectNoStrayDialogs();
}

void TestTextWindow::failedSaveIsReportedAndStaysChanged_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "cde"
                                    << "no-folder/x.mus"
                                    << "no-folder";
    // The name "." is cleaned to the temporary folder itself, a path that exists but cannot be
    // written as a file. Its reason is empty, which every message contains, so this row does not
    // test the wording.
    QTest::newRow("a folder of that name") << "cde"
                                           << "."
                                           << "";
    QTest::newRow("not in CP932") << "c🎵d"
                                  << "x.mus"
                                  << "🎵";
}

// A failed save must change nothing but the number of messages: the text, the caption and the
// change flag stay, so the work still counts as unsaved. The three rows fail for different causes,
// a missing folder, a folder in place of the file and a character the encoding lacks.
void TestTextWindow::failedSaveIsReportedAndStaysChanged() {
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    Make();
    text1()->insertPlainText(text);
    QCOMPARE(m_form->textChanged(), 1);
    const QString path = QDir::cleanPath(m_h->dir.filePath(name));
    m_h->files.saveAnswers.push_back(path);
    Trigger(QStringLiteral("名前をつけて保存"));
    QCOMPARE(m_h->messages.shown.size(), 1);
    const ScriptedMessageBoxes::Shown& shown = m_h->messages.shown[0];
    QCOMPARE(shown.buttons, MsgButtons::Ok);
    QVERIFY2(shown.text.contains(reason), qPrintable(shown.text));
    QVERIFY2(shown.text.count(u'\n') >= 1, qPrintable(shown.text));
    QCOMPARE(m_form->textChanged(), 1);
    QCOMPARE(m_form->windowTitle(), QStringLiteral("新規作成"));
    QCOMPARE(this->text(), text);
    // isFile rather than exists, because in the folder row the path does exist and is meant to.
    QVERIFY(!QFileInfo(path).isFile());
    ExpectNoStrayDialogs();
}

void TestTextWindow::dialogNamePersistsAndCancelLeavesIt() {
    Make();
    const QString first = m_h->file("first.mus");
    // One save that goes through and two that are cancelled. The third dialog is needed to show
    // that the cancel of the second did not clear the name it started with.
    m_h->files.saveAnswers = {first, std::nullopt, std::nullopt};
    Trigger(QStringLiteral("名前をつけて保存"));
    Trigger(QStringLiteral("名前をつけて保存"));
    Trigger(QStringLiteral("名前をつけて保存"));
    const auto& options = m_h->files.saveOptions;
    QCOMPARE(options.size(), std::size_t{3});
    QCOMPARE(options[0].initialFileName, QString());
    QCOMPARE(options[0].initialFolder, QDir::currentPath());
    QCOMPARE(options[0].filter, QStringLiteral("読込み可能ファイル（*.mus)(*.txt）|*.txt;*.mus"));
    QVERIFY(options[0].confirmOverwrite);
    QCOMPARE(options[1].initialFileName, first);
    QCOMPARE(options[2].initialFileName, first);
    QCOMPARE(m_form->dialogFileName(), first);

    // The open dialog shares the name.
    m_h->files.openAnswers.push_back(std::nullopt);
    ClickToolbar(QStringLiteral("開く"));
    QCOMPARE(m_h->files.openOptions.at(0).initialFileName, first);
    QCOMPARE(m_h->files.openOptions.at(0).filter, options[0].filter);
    ExpectNoStrayDialogs();
}

// Every road through the save-changes question, for the three operations that ask it.
void TestTextWindow::askSaveChanges_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("saveTo");  // "" cancels the save dialog
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<bool>("saved");

    // Each operation goes on or stops as the question's answer says; the answers'
    // rules are the document's (tst_editor_document).
    for (const char* operation : {"new", "open", "close"}) {
        // Returns a pointer because a lambda with a deduced return type would drop the reference
        // that addRow gives back and try to copy the row. The callers dereference it to stream in
        // the columns.
        const auto row = [operation](const char* name) {
            return &QTest::addRow("%s: %s", operation, name);
        };
        *row("no") << operation << true << int(MsgAnswer::No) << "" << true << false;
        *row("cancel") << operation << true << int(MsgAnswer::Cancel) << "" << false << false;
    }
    QTest::newRow("close: unchanged") << "close" << false << 0 << "" << true << false;
    QTest::newRow("close: yes, saved")
        << "close" << true << int(MsgAnswer::Yes) << "saved.mus" << true << true;
}

void TestTextWindow::askSaveChanges() {
    QFETCH(QString, operation);
    QFETCH(bool, changed);
    QFETCH(int, answer);
    QFETCH(QString, saveTo);
    QFETCH(bool, goesOn);
    QFETCH(bool, saved);

    Make();
    OpenFile("start.mus", "start\r\n");
    if (changed) {
        TypeAtEnd(QStringLiteral("X"));
        m_h->messages.answers.push_back(static_cast<MsgAnswer>(answer));
    }
    // Yes leads on to the save dialog, even though start.mus already has a name, so that dialog
    // needs an answer of its own.
    if (answer == int(MsgAnswer::Yes)) {
        m_h->files.saveAnswers.push_back(saveTo.isEmpty() ? std::optional<QString>()
                                                          : m_h->dir.filePath(saveTo));
    }
    const QString other = m_h->file("other.mus");
    QVERIFY(WriteBytes(other, "other\r\n"));
    // An answer for the open dialog is queued only where the operation goes on. After Cancel the
    // dialog must not appear, and an unused answer would fail the check at the end.
    if (operation == u"open" && goesOn) {
        m_h->files.openAnswers.push_back(other);
    }
    const QString before = text();
    const qsizetype shownBefore = m_h->messages.shown.size();

    if (operation == u"new") {
        Trigger(QStringLiteral("新規作成"));
    } else if (operation == u"open") {
        ClickToolbar(QStringLiteral("開く"));
    } else {
        m_form->close();
    }

    const qsizetype questions = changed ? 1 : 0;
    const qsizetype failures = saveTo.startsWith(u"no-folder") ? 1 : 0;
    // Counted from shownBefore, so only messages caused by the operation itself matter; an
    // unchanged document must produce none.
    QCOMPARE(m_h->messages.shown.size() - shownBefore, questions + failures);
    if (changed) {
        const ScriptedMessageBoxes::Shown& question = m_h->messages.shown[shownBefore];
        QCOMPARE(question.text, QStringLiteral("テキストは変更されています。保存しますか？"));
        QCOMPARE(question.buttons, MsgButtons::YesNoCancel);
        QCOMPARE(question.icon, MsgIcon::Exclamation);
        QCOMPARE(int(m_form->saveAnswer()), answer);
    }
    if (saved) {
        // The document was "start\n" with X typed behind it, which is written as two lines to the
        // newly chosen file.
        QCOMPARE(ReadBytes(m_h->dir.filePath(saveTo)), QByteArray("start\r\nX\r\n"));
    }

    if (!goesOn) {
        QCOMPARE(text(), before);
        // The flag is 1 in every row that stops, as only a changed document is asked and only a
        // cancelled question stops the operation.
        QCOMPARE(m_form->textChanged(), 1);
        QVERIFY(m_form->isLoaded());
        QVERIFY(m_form->isVisible());
        QCOMPARE(m_h->link.unloadRequests, 0);
        if (saveTo.isEmpty()) {
            // Cancel leaves the document as it was; a failed save has taken the new name.
            QCOMPARE(m_form->documentPath(), m_h->file("start.mus"));
            QCOMPARE(m_form->windowTitle(), Caption(QStringLiteral("start")));
        }
    } else if (operation == u"new") {
        QCOMPARE(text(), QString());
        QCOMPARE(m_form->documentPath(), QString());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("新規作成"));
        QCOMPARE(m_form->textChanged(), 0);
    } else if (operation == u"open") {
        QCOMPARE(text(), QStringLiteral("other\n"));
        QCOMPARE(m_form->documentPath(), other);
        QCOMPARE(m_form->windowTitle(), Caption(QStringLiteral("other")));
        QCOMPARE(m_form->textChanged(), 0);
    } else {
        QVERIFY(!m_form->isLoaded());
        QVERIFY(!m_form->isVisible());
        QCOMPARE(m_form->documentPath(), QString());
        // Closing reports to the link exactly once and takes the window out of the registry; the
        // stopped rows above expect no report at all.
        QCOMPARE(m_h->link.unloadRequests, 1);
        QCOMPARE(m_h->registry.loadedCount(), 0);
    }
    ExpectNoStrayDialogs();
}

void TestTextWindow::exitMenuRunsTheClosing() {
    Make();
    TypeAtEnd(QStringLiteral("abc"));
    // Cancel keeps the text and its change flag, so the second exit asks again and uses the No. A
    // flag cleared by the cancelled attempt would leave that answer unused.
    m_h->messages.answers = {MsgAnswer::Cancel, MsgAnswer::No};
    Trigger(QStringLiteral("終了"));
    QVERIFY(m_form->isLoaded());
    QVERIFY(m_form->isVisible());
    QCOMPARE(text(), QStringLiteral("abc"));
    Trigger(QStringLiteral("終了"));
    QVERIFY(!m_form->isLoaded());
    QCOMPARE(m_h->link.unloadRequests, 1);
    QVERIFY(!m_form->Unload());  // already unloaded: nothing more happens
    QCOMPARE(m_h->link.unloadRequests, 1);
    ExpectNoStrayDialogs();
}

// The new line goes behind the whole text, wherever the caret is. A selection is neither replaced
// nor split: with "bc\nd" selected the text still becomes "abc\ndef\n".
void TestTextWindow::newLineGoesToTheEnd_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("expected");
    QTest::newRow("caret in the middle") << 2 << 2 << 1 << "abc\ndef\n";
    QTest::newRow("text selected") << 1 << 5 << 1 << "abc\ndef\n";
    QTest::newRow("twice") << 5 << 5 << 2 << "abc\ndef\n\n";
}

void TestTextWindow::newLineGoesToTheEnd() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, presses);
    QFETCH(QString, expected);
    Make();
    text1()->setPlainText(QStringLiteral("abc\ndef"));
    Select(from, to);
    for (int i = 0; i < presses; ++i) {
        ClickToolbar(QStringLiteral("新行"));
    }
    // Polls instead of comparing once, so an edit that the window carries out from a later event
    // is still seen. After one press the caret belongs at 8, the length of "abc\ndef\n".
    QTRY_COMPARE(text(), expected);
    QVERIFY(!text1()->textCursor().hasSelection());
    QCOMPARE(text1()->textCursor().position(), int(expected.size()));
    QCOMPARE(m_form->textChanged(), 1);
}

void TestTextWindow::pasteCopyCutUndo() {
    Make();
    QClipboard* clipboard = QGuiApplication::clipboard();
    text1()->setPlainText(QStringLiteral("abcd"));

    clipboard->setText(QStringLiteral("XY"));
    // Selects bc in abcd, so pasting XY gives aXYd. The steps below build on each other: copying
    // aX leaves the text alone, cutting Yd leaves aX, and undo brings Yd back.
    Select(1, 3);
    ClickToolbar(QStringLiteral("貼り付け"));
    QTRY_COMPARE(text(), QStringLiteral("aXYd"));

    Select(0, 2);
    ClickToolbar(QStringLiteral("ｺﾋﾟｰ"));
    QTRY_COMPARE(clipboard->text(), QStringLiteral("aX"));
    QCOMPARE(text(), QStringLiteral("aXYd"));

    Select(2, 4);
    ClickToolbar(QStringLiteral("切り取り"));
    QTRY_COMPARE(text(), QStringLiteral("aX"));
    QCOMPARE(clipboard->text(), QStringLiteral("Yd"));

    ClickToolbar(QStringLiteral("元に戻す"));
    QTRY_COMPARE(text(), QStringLiteral("aXYd"));

    // Typed text is undone by the same key.
    text1()->setPlainText(QStringLiteral("base"));
    TypeAtEnd(QStringLiteral("xyz"));
    QCOMPARE(text(), QStringLiteral("basexyz"));
    ClickToolbar(QStringLiteral("元に戻す"));
    QTRY_COMPARE(text(), QStringLiteral("base"));
}

void TestTextWindow::unknownToolbarKeyDoesNothing() {
    Make();
    text1()->setPlainText(QStringLiteral("abc"));
    // The handler is called directly because no button carries these keys. Events are processed
    // before the checks, so that work put off to the event loop would have shown its effect by
    // then.
    m_form->Toolbar1_ButtonClick(QStringLiteral("Open"));
    m_form->Toolbar1_ButtonClick(QString());
    QCoreApplication::processEvents();
    QCOMPARE(text(), QStringLiteral("abc"));
    QVERIFY(m_h->files.openOptions.empty());
    QVERIFY(m_h->files.saveOptions.empty());
}

void TestTextWindow::phraseButtonsPasteTheirBox() {
    Make();
    // Gives each box its own text, so a button that pasted from the wrong box would be noticed.
    for (int i = 0; i < Form3::kPhraseCount; ++i) {
        m_form->phraseBox(i)->setText(QStringLiteral("p%1").arg(i));
    }
    text1()->setPlainText(QStringLiteral("abcd"));
    Select(1, 3);
    m_form->phraseBox(3)->setText(QStringLiteral("cde"));
    QTest::mouseClick(button(QStringLiteral("Command3(3)")), Qt::LeftButton);
    // Box 3 replaces the selected bc: a, cde, d. The caret is then behind the inserted text at
    // position 4, and that is where box 9 puts its p9, giving acdep9d. The phrase travels over the
    // clipboard, whose former content is lost.
    QTRY_COMPARE(text(), QStringLiteral("acded"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("cde"));
    QCOMPARE(m_form->textChanged(), 1);

    QTest::mouseClick(button(QStringLiteral("Command3(9)")), Qt::LeftButton);
    QTRY_COMPARE(text(), QStringLiteral("acdep9d"));
}

void TestTextWindow::chordButton_data() {
    QTest::addColumn<int>("entry");  // -1: never chosen, -2: typed
    QTest::addColumn<QString>("inserted");
    // Without a choice the button inserts whatever the box shows, here its own label.
    QTest::newRow("before any choice") << -1 << "ｺｰﾄﾞ";
    QTest::newRow("Am") << 1 << " 'Am'";
    QTest::newRow("G7") << 20 << " 'G7'";
    QTest::newRow("typed") << -2 << "'C'8";
}

void TestTextWindow::chordButton() {
    QFETCH(int, entry);
    QFETCH(QString, inserted);
    Make();
    QComboBox* chords = combo("Combo1");
    if (entry >= 0) {
        chords->setCurrentIndex(entry);
    } else if (entry == -2) {
        // Selecting everything first makes the typed chord replace the label instead of being
        // added to it.
        chords->lineEdit()->selectAll();
        QTest::keyClicks(chords->lineEdit(), inserted);
    }
    text1()->setPlainText(QStringLiteral("d4"));
    // setPlainText leaves the caret at the start, so without this move the chord would land before
    // d4.
    text1()->moveCursor(QTextCursor::End);
    QTest::mouseClick(button(QStringLiteral("Command4")), Qt::LeftButton);
    QTRY_COMPARE(text(), QStringLiteral("d4") + inserted);
    QCOMPARE(QGuiApplication::clipboard()->text(), inserted);
}

// Only a commit may set the change flag. Attribute-only events, an open composition and one that
// is cancelled by a final empty event must leave both the text and the flag alone.
void TestTextWindow::inputMethodEventsMarkOnlyRealChanges_data() {
    QTest::addColumn<ImeSteps>("steps");
    QTest::addColumn<int>("changed");
    QTest::addColumn<QString>("text");

    const QString ka = QStringLiteral("か");
    QTest::newRow("attribute only") << ImeSteps{{{}, {}, true}} << 0 << QStringLiteral("d4 r4\n");
    QTest::newRow("empty") << ImeSteps{{}} << 0 << QStringLiteral("d4 r4\n");
    QTest::newRow("preedit still composing")
        << ImeSteps{{ka, {}, true}} << 0 << QStringLiteral("d4 r4\n");
    QTest::newRow("preedit then cancelled")
        << ImeSteps{{ka, {}, true}, {QStringLiteral("かん"), {}, true}, {}} << 0
        << QStringLiteral("d4 r4\n");
    QTest::newRow("commit") << ImeSteps{{{}, ka, false}} << 1 << QStringLiteral("d4 r4\nか");
    QTest::newRow("preedit then committed")
        << ImeSteps{{ka, {}, true}, {{}, QStringLiteral("歌"), false}} << 1
        << QStringLiteral("d4 r4\n歌");
}

void TestTextWindow::inputMethodEventsMarkOnlyRealChanges() {
    QFETCH(ImeSteps, steps);
    QFETCH(int, changed);
    QFETCH(QString, text);

    Make();
    OpenFile("song.mus", "d4 r4\r\n");
    text1()->moveCursor(QTextCursor::End);
    for (const ImeStep& step : steps) {
        SendImeStep(text1(), step);
    }
    QCOMPARE(this->text(), text);
    QCOMPARE(m_form->textChanged(), changed);

    // Only a real change makes the next document ask about the old one.
    if (changed == 1) {
        // The answer is queued only where a question is due. If a composition without a commit had
        // set the flag, the new document would ask with nothing queued, and the message count
        // would be 1 instead of 0.
        m_h->messages.answers.push_back(MsgAnswer::No);
    }
    Trigger(QStringLiteral("新規作成"));
    QCOMPARE(m_h->messages.shown.size(), qsizetype(changed));
    QCOMPARE(this->text(), QString());
    ExpectNoStrayDialogs();
}

void TestTextWindow::typingStopsAtTheLimit() {
    Make();
    // Starts two characters short of the limit, so of xyz the x and y still fit and z is dropped.
    // Return counts as a character too and is refused.
    text1()->setPlainText(QString(kMaxTypedLength - 2, u'a'));
    TypeAtEnd(QStringLiteral("xyz"));
    QCOMPARE(text().size(), kMaxTypedLength);
    QVERIFY(text().endsWith(QStringLiteral("axy")));
    QTest::keyClick(text1(), Qt::Key_Return);
    QCOMPARE(text().size(), kMaxTypedLength);

    // A selection makes room for what replaces it.
    Select(0, 3);
    QTest::keyClicks(text1(), QStringLiteral("q"));
    // Three characters go and one comes in, which leaves the text two short of the limit again.
    // That is the room the paste below finds, so of ten digits only 01 gets in.
    QCOMPARE(text().size(), kMaxTypedLength - 2);

    // A paste is cut to the room left.
    QGuiApplication::clipboard()->setText(QStringLiteral("0123456789"));
    text1()->moveCursor(QTextCursor::End);
    ClickToolbar(QStringLiteral("貼り付け"));
    QTRY_VERIFY(text().endsWith(QStringLiteral("01")));
    QCOMPARE(text().size(), kMaxTypedLength);

    // A file longer than that opens whole.
    QByteArray longFile(kMaxTypedLength + 5000, 'c');
    longFile += "\r\n";
    m_h->messages.answers.push_back(MsgAnswer::No);
    OpenFile("long.mus", longFile);
    QCOMPARE(text().size(), kMaxTypedLength + 5001);

    // Past the limit nothing more goes in, and a paste leaves the selection alone.
    Select(0, 3);
    // Replacing three characters by one would still leave the text 4999 over the limit, so the key
    // is refused and the selected ccc survives. Nothing changes that could be polled for, so the
    // pending events are run before the check.
    QTest::keyClicks(text1(), QStringLiteral("q"));
    ClickToolbar(QStringLiteral("貼り付け"));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(text().size(), kMaxTypedLength + 5001);
    QVERIFY(text().startsWith(QStringLiteral("ccc")));
}

void TestTextWindow::fontSizeOk_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<double>("points");
    // Pressing ok without a choice does not keep the size of 10 the window started with; it sets
    // 14 and stores it.
    QTest::newRow("nothing chosen") << ""
                                    << "14" << 14.0;
    QTest::newRow("24") << "24"
                        << "24" << 24.0;
    QTest::newRow("9") << "9"
                       << "9" << 9.0;
}

void TestTextWindow::fontSizeOk() {
    QFETCH(QString, choice);
    QFETCH(QString, setting);
    QFETCH(double, points);
    Make(QStringLiteral("10"));
    OpenFile("a.mus", "cde\r\n");
    Trigger(QStringLiteral("フォント"));
    QComboBox* sizes = combo("Combo2");
    QPushButton* ok = button(QStringLiteral("Command5"));
    QVERIFY(sizes->isVisible());
    QVERIFY(ok->isVisible());
    QCOMPARE(text1()->font().pointSizeF(), 10.0);
    if (!choice.isEmpty()) {
        sizes->setCurrentIndex(sizes->findText(choice));
    }
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(m_h->settings.EditorFontSize, setting);
    QCOMPARE(text1()->font().pointSizeF(), points);
    QVERIFY(!sizes->isVisible());
    QVERIFY(!ok->isVisible());
    // The size is a setting of the window and not part of the document, so changing it must not
    // lead to a question about saving.
    QCOMPARE(m_form->textChanged(), 0);
    QCOMPARE(text(), QStringLiteral("cde\n"));
}

void TestTextWindow::monitorWritesAndLaunches_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QByteArray>("playFile");
    // Positions 2 to 5 cover "c\nd", and only that is written, with a line end added. Without a
    // selection the whole text goes out, and an empty editor still gives a file with one line end.
    QTest::newRow("selection") << "abc\ndef\nghi" << 2 << 5 << QByteArray("c\r\nd\r\n");
    QTest::newRow("no selection") << "abc\ndef\nghi" << 4 << 4
                                  << QByteArray("abc\r\ndef\r\nghi\r\n");
    QTest::newRow("empty editor") << "" << 0 << 0 << QByteArray("\r\n");
    QTest::newRow("japanese") << "┃d4" << 0 << 0
                              << QByteArray(
                                     "\x84\xab"
                                     "d4\r\n");
}

void TestTextWindow::monitorWritesAndLaunches() {
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QByteArray, playFile);
    Make();
    OpenFile("doc.mus", "old\r\n");
    // Makes the editor differ from the opened file, so the play file is seen to come from the
    // editor. The flag and caption are taken after this, as the values the monitor button must
    // leave unchanged.
    text1()->setPlainText(text);
    const std::int16_t changed = m_form->textChanged();
    const QString caption = m_form->windowTitle();
    Select(from, to);

    QTest::mouseClick(button(QStringLiteral("Command1")), Qt::LeftButton);
    const QString tyoi = m_h->file("tyoi.txt");
    QCOMPARE(ReadBytes(tyoi), playFile);
    const auto& started = m_h->processes.started;
    QCOMPARE(started.size(), std::size_t{1});
    QCOMPARE(started[0].program, m_h->settings.PlayerPath);
    // The player receives the path of the play file as its argument and not the document's own
    // path.
    QCOMPARE(started[0].argument, tyoi);
    QVERIFY(m_h->playerWindows.closeRequests.contains(QStringLiteral("CN_orfa")));
    QVERIFY(m_h->messages.shown.empty());
    // The document is not touched.
    QCOMPARE(m_form->textChanged(), changed);
    QCOMPARE(m_form->documentPath(), m_h->file("doc.mus"));
    QCOMPARE(m_form->windowTitle(), caption);
    QCOMPARE(this->text(), text);
}

void TestTextWindow::monitorWithWrongPlayerPath() {
    Make();
    // Set after the window was built, so the path must be read when the button is pressed. The
    // play file is written all the same; only the start is replaced by a message, and no player
    // window is asked to close.
    m_h->settings.PlayerPath = QStringLiteral("/opt/orfa/Orfa.exe");
    text1()->setPlainText(QStringLiteral("cde"));
    QTest::mouseClick(button(QStringLiteral("Command1")), Qt::LeftButton);
    QCOMPARE(ReadBytes(m_h->file("tyoi.txt")), QByteArray("cde\r\n"));
    QCOMPARE(m_h->messages.shown.size(), 1);
    QCOMPARE(m_h->messages.shown[0].text, kPlayerPathMessage.toString());
    QCOMPARE(m_h->messages.shown[0].icon, MsgIcon::None);
    QVERIFY(m_h->processes.started.empty());
    QVERIFY(m_h->playerWindows.closeRequests.isEmpty());
}

void TestTextWindow::monitorWriteFailureStartsNoPlayer_data() {
    QTest::addColumn<bool>("missingFolder");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no application folder") << true << "cde"
                                           << "tyoi.txt";
    QTest::newRow("not in CP932") << false << "c🎵"
                                  << "🎵";
}

void TestTextWindow::monitorWriteFailureStartsNoPlayer() {
    QFETCH(bool, missingFolder);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    if (missingFolder) {
        // Replaces the harness from init before the window exists. Once Make has run this would no
        // longer be possible, since the window refers to the harness it was built with.
        m_h = std::make_unique<ServicesHarness>(
            EditorHarness(QDir::tempPath() + QStringLiteral("/no-such-folder-3f9a")));
    }
    Make();
    // Puts an older play file in place. In the missing folder the write is bound to fail, and the
    // second operand accepts that for this row only.
    QVERIFY(WriteBytes(m_h->services.appFolder + QStringLiteral("/tyoi.txt"), "old\r\n") ||
            missingFolder);
    text1()->setPlainText(text);
    QTest::mouseClick(button(QStringLiteral("Command1")), Qt::LeftButton);
    QCOMPARE(m_h->messages.shown.size(), 1);
    QCOMPARE(m_h->messages.shown[0].buttons, MsgButtons::Ok);
    QVERIFY2(m_h->messages.shown[0].text.contains(reason), qPrintable(m_h->messages.shown[0].text));
    // A failed write must end the whole action: starting the player would hand it the older file,
    // or none.
    QVERIFY(m_h->processes.started.empty());
    QVERIFY(m_h->playerWindows.closeRequests.isEmpty());
    if (!missingFolder) {
        // Text that cannot be encoded must be noticed before the play file is opened for writing,
        // or the old content would be lost.
        QCOMPARE(ReadBytes(m_h->file("tyoi.txt")), QByteArray("old\r\n"));
    }
    QCOMPARE(this->text(), text);
}

// Going back hides the window without unloading it and without a question, although there are
// unsaved changes. ShowEditor then brings the same document back with its text, path, caption and
// change flag.
void TestTextWindow::backButtonSwitchesAndKeepsDocument() {
    Make();
    OpenFile("a.mus", "abc\r\n");
    TypeAtEnd(QStringLiteral("x"));
    QTest::mouseClick(button(QStringLiteral("Command2")), Qt::LeftButton);
    QVERIFY(!m_form->isVisible());
    QVERIFY(m_form->isLoaded());
    QCOMPARE(m_h->link.shown, 1);
    QCOMPARE(m_h->playerWindows.closeRequests, QStringList{QStringLiteral("CN_ORFA")});
    QVERIFY(m_h->messages.shown.empty());

    m_form->ShowEditor();
    QVERIFY(m_form->isVisible());
    QCOMPARE(text(), QStringLiteral("abc\nx"));
    QCOMPARE(m_form->textChanged(), 1);
    QCOMPARE(m_form->windowTitle(), Caption(QStringLiteral("a")));
    QCOMPARE(m_form->documentPath(), m_h->file("a.mus"));
}

}  // namespace ob

// Supplies a main function with a QApplication, which widgets and the clipboard need before any
// test runs. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(ob::TestTextWindow)
#include "tst_text_window.moc"
