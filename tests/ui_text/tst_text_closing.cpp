/*
 * Closes the score window and the text editor in turn and checks which of them stays loaded, which
 * questions are asked, what is saved and when the run ends. Each test begins with both windows
 * loaded by init() and goes through SwitchToEditor(), which leaves the editor in view and the
 * score window hidden. Answers to message boxes and save dialogs are queued in the harness before
 * close(), in the order the questions will come. The outcome is read from the windows, the
 * registry's count of loaded windows and a spy on its lastWindowUnloaded signal.
 */
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "kit/form_lifecycle.h"
#include "settings/module1.h"
#include "tests/support/services_harness.h"
#include "ui/app_services.h"
#include "ui/score/score_window.h"
#include "ui/text/text_window.h"

namespace ob {
namespace {

using test::EditorHarness;
using test::ServicesHarness;

}  // namespace

class TestTextClosing : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void closing_data();
    void closing();
    void cancelFromScoreWindowLeavesEditorAlone_data();
    void cancelFromScoreWindowLeavesEditorAlone();
    void backAfterCancelledStopLoadsScoreWindowAgain();
    void editorStopKeepsAnUnsavedGridInView_data();
    void editorStopKeepsAnUnsavedGridInView();

  private:
    // Starts the application and switches to the editor with the edit button.
    Form3& SwitchToEditor();
    int questions() const;

    // Declared in the order they depend on each other: the spy watches the registry inside m_app,
    // and the score window is built on its services.
    std::unique_ptr<ServicesHarness> m_app;
    std::unique_ptr<QSignalSpy> m_lastUnloaded;
    std::unique_ptr<Form1> m_form1;
};

void TestTextClosing::init() {
    m_app = std::make_unique<ServicesHarness>(EditorHarness());
    QVERIFY(m_app->dir.isValid());
    // Connected before the score window exists, so no signal of the run can be missed.
    m_lastUnloaded =
        std::make_unique<QSignalSpy>(&m_app->registry, &WindowRegistry::lastWindowUnloaded);
    m_form1 = std::make_unique<Form1>(m_app->services);
    m_form1->show();
}

// Takes things down in the reverse order of init(), because the window and the spy both refer to
// objects owned by m_app.
void TestTextClosing::cleanup() {
    m_form1.reset();
    m_lastUnloaded.reset();
    m_app.reset();
}

// Call it once, straight after init(), while both windows are still loaded. It stops the program
// with qFatal because QVERIFY returns without a value, which a function returning a reference
// cannot do.
Form3& TestTextClosing::SwitchToEditor() {
    Form3* editor = m_form1->textWindowIfLoaded();
    if (editor == nullptr) {
        qFatal("the score window's start did not load the editor");
    }
    if (m_app->registry.loadedCount() != 2) {
        qFatal("both windows should be loaded after the start");
    }
    // The button is looked up by object name. If there is none, the two direct calls below hide
    // the score window and show the editor instead.
    auto* edit = m_form1->findChild<QPushButton*>(QStringLiteral("Command5"));
    if (edit != nullptr) {
        QTest::mouseClick(edit, Qt::LeftButton);
    } else {
        m_form1->HideScoreWindow();
        editor->ShowEditor();
    }
    return *editor;
}

// Counts only the editor's question about saving changes. Other boxes, such as the one about an
// unsaved grid, are left out.
int TestTextClosing::questions() const {
    int count = 0;
    for (const test::ScriptedMessageBoxes::Shown& shown : m_app->messages.shown) {
        if (shown.text == kSaveChangesQuestion) {
            ++count;
        }
    }
    return count;
}

// Five cases for each starting window, ten rows in all. The last two columns say which window is
// still loaded after the close.
void TestTextClosing::closing_data() {
    QTest::addColumn<bool>("fromEditor");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveDialogAnswers");
    QTest::addColumn<bool>("editorStays");
    QTest::addColumn<bool>("scoreWindowStays");

    for (const bool fromEditor : {true, false}) {
        const char* from = fromEditor ? "editor" : "score window";
        // With no change nothing is asked, so the 0 is only a filler and is not queued as an
        // answer.
        QTest::addRow("%s: unchanged", from) << fromEditor << false << 0 << false << false << false;
        QTest::addRow("%s: no", from)
            << fromEditor << true << int(MsgAnswer::No) << false << false << false;
        QTest::addRow("%s: yes, saved", from)
            << fromEditor << true << int(MsgAnswer::Yes) << true << false << false;
        // The score window's unload does not wait for the editor: it closes anyway.
        QTest::addRow("%s: cancel", from)
            << fromEditor << true << int(MsgAnswer::Cancel) << false << true << fromEditor;
        // A save dialog that is cancelled counts as a cancelled close. Begun in the editor it
        // keeps both windows, so two stay loaded; begun in the score window it keeps only the
        // editor, so one does.
        QTest::addRow("%s: yes, save cancelled", from)
            << fromEditor << true << int(MsgAnswer::Yes) << false << true << fromEditor;
    }
}

void TestTextClosing::closing() {
    QFETCH(bool, fromEditor);
    QFETCH(bool, changed);
    QFETCH(int, answer);
    QFETCH(bool, saveDialogAnswers);
    QFETCH(bool, editorStays);
    QFETCH(bool, scoreWindowStays);

    Form3& editor = SwitchToEditor();
    QVERIFY(editor.isVisible());
    QVERIFY(!m_form1->isVisible());
    if (changed) {
        // Typing into the editor is what makes it ask, so exactly one answer is queued with it.
        editor.editorText()->insertPlainText(QStringLiteral("cde"));
        m_app->messages.answers.push_back(static_cast<MsgAnswer>(answer));
    }
    const QString saved = m_app->dir.filePath(QStringLiteral("saved.mus"));
    // Only Yes leads to a save dialog. The empty optional stands for a dialog closed without
    // choosing a file.
    if (answer == int(MsgAnswer::Yes)) {
        m_app->files.saveAnswers.push_back(saveDialogAnswers ? std::optional<QString>(saved)
                                                             : std::nullopt);
    }

    if (fromEditor) {
        editor.close();
    } else {
        m_form1->close();
    }

    // One question at most: the second unload of the chain adds nothing.
    QCOMPARE(questions(), changed ? 1 : 0);
    // Both stay zero only if no box or dialog came up without an answer waiting for it.
    QCOMPARE(m_app->messages.unscripted, 0);
    QCOMPARE(m_app->files.unscripted, 0);
    // Unloading does not destroy the form, so the reference can still be asked for its state after
    // the close.
    QCOMPARE(editor.isLoaded(), editorStays);
    QCOMPARE(editor.isVisible(), editorStays);
    QCOMPARE(m_form1->isLoaded(), scoreWindowStays);
    QCOMPARE(m_app->registry.loadedCount(), int(editorStays) + int(scoreWindowStays));
    // The signal comes once, and only when nothing is left loaded. After "score window: cancel"
    // the count is 1 and there is no signal; after "score window: no" the count is 0 and there is
    // one.
    QCOMPARE(m_lastUnloaded->count(), editorStays || scoreWindowStays ? 0 : 1);
    if (saveDialogAnswers) {
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The save puts a CR LF after the text, although none was typed.
        QCOMPARE(file.readAll(), QByteArray("cde\r\n"));
    }
    // A cancelled close keeps both the text and its changed mark, so the next close will ask
    // again.
    if (editorStays) {
        QCOMPARE(editor.editorText()->toPlainText(), QStringLiteral("cde"));
        QCOMPARE(editor.textChanged(), 1);
    }
    // The settings are written by the score window's stop, whichever window began.
    QCOMPARE(QFileInfo::exists(m_app->dir.filePath(QStringLiteral("begin.ini"))),
             !scoreWindowStays);
}

void TestTextClosing::cancelFromScoreWindowLeavesEditorAlone_data() {
    QTest::addColumn<int>("laterAnswer");
    QTest::newRow("then no") << int(MsgAnswer::No);
    QTest::newRow("then cancel again") << int(MsgAnswer::Cancel);
}

void TestTextClosing::cancelFromScoreWindowLeavesEditorAlone() {
    QFETCH(int, laterAnswer);
    Form3& editor = SwitchToEditor();
    editor.editorText()->insertPlainText(QStringLiteral("cde"));
    // The first answer goes to the score window's close, the second to the editor's own close
    // further down.
    m_app->messages.answers = {MsgAnswer::Cancel, static_cast<MsgAnswer>(laterAnswer)};
    m_form1->close();
    // Cancel holds back only the editor; the score window, where the close began, is gone by now.
    QVERIFY(!m_form1->isLoaded());
    QVERIFY(editor.isLoaded());
    QVERIFY(editor.isVisible());
    QCOMPARE(m_app->registry.loadedCount(), 1);

    // Closing the editor later asks again, and ends the run unless cancelled.
    editor.close();
    QCOMPARE(questions(), 2);
    const bool cancelled = laterAnswer == int(MsgAnswer::Cancel);
    QCOMPARE(editor.isLoaded(), cancelled);
    QCOMPARE(m_app->registry.loadedCount(), cancelled ? 1 : 0);
    QCOMPARE(m_lastUnloaded->count(), cancelled ? 0 : 1);
    QCOMPARE(m_app->messages.unscripted, 0);
}

void TestTextClosing::editorStopKeepsAnUnsavedGridInView_data() {
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<bool>("gridStays");
    QTest::newRow("Cancel") << MsgAnswer::Cancel << true;
    QTest::newRow("No") << MsgAnswer::No << false;
}

// The editor's close ends the score window too, which asks about its unsaved
// grid: kept, the grid shows again instead of staying loaded out of sight.
void TestTextClosing::editorStopKeepsAnUnsavedGridInView() {
    QFETCH(MsgAnswer, answer);
    QFETCH(bool, gridStays);
    // Changes cell 4 to state 1 through the mouse handler, which leaves the grid unsaved. It is
    // done before the switch, while the score window is in view.
    m_form1->Image1_MouseUp(4, 1);
    Form3& editor = SwitchToEditor();
    QVERIFY(!m_form1->isVisible());
    // One answer is enough: the editor's text is untouched, so only the grid gives rise to a
    // question.
    m_app->messages.answers = {answer};
    editor.close();
    QCOMPARE(m_app->messages.texts(), QStringList{kUnsavedScoreQuestion.toString()});
    // The editor goes in both rows; Cancel keeps only the score window.
    QVERIFY(!editor.isLoaded());
    QCOMPARE(m_form1->isLoaded(), gridStays);
    QCOMPARE(m_form1->isVisible(), gridStays);
    if (gridStays) {
        QCOMPARE(m_form1->grid().CellState[4], 1);
    }
    QCOMPARE(m_lastUnloaded->count(), gridStays ? 0 : 1);
}

void TestTextClosing::backAfterCancelledStopLoadsScoreWindowAgain() {
    Form3& editor = SwitchToEditor();
    // The grid is filled directly, as the score window is hidden at this point.
    m_form1->grid().CellState[0] = 1;
    m_form1->grid().CellLength[0] = QStringLiteral("4");
    editor.editorText()->insertPlainText(QStringLiteral("cde"));
    // The unsaved grid is let go; the editor's question is cancelled, later answered.
    m_app->messages.answers = {MsgAnswer::No, MsgAnswer::Cancel, MsgAnswer::No};
    m_form1->close();
    QVERIFY(!m_form1->isLoaded());

    auto* back = editor.findChild<QPushButton*>(QStringLiteral("Command2"));
    QVERIFY(back);
    QTest::mouseClick(back, Qt::LeftButton);
    // The same Form1 object is loaded a second time, so m_form1 remains valid throughout.
    QVERIFY(m_form1->isLoaded());
    QVERIFY(m_form1->isVisible());
    QCOMPARE(m_app->registry.loadedCount(), 2);
    // A fresh start: the grid is empty again and the settings written by the
    // stop are read back.
    QCOMPARE(m_form1->grid().CellState[0], 0);
    QCOMPARE(m_form1->grid().LengthIndex, 4);

    // And the run can end from it as from any score window.
    m_form1->close();
    QCOMPARE(m_app->registry.loadedCount(), 0);
    // The spy has counted since init(), so a total of 1 also shows that the cancelled stop sent no
    // signal.
    QCOMPARE(m_lastUnloaded->count(), 1);
}

}  // namespace ob

// Real widgets are shown and clicked, so a full QApplication is needed.
QTEST_MAIN(ob::TestTextClosing)
#include "tst_text_closing.moc"
