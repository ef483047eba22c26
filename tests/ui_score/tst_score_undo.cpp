// Undo and redo on the score window with real clicks and keys: the menu items,
// their keys, and the text boxes that undo their own typing first.
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "tests/ui_score/score_window_rig.h"
#include "ui/text/text_window.h"

using namespace ob;
using namespace ob::test;

namespace {

const QKeySequence kUndo(QStringLiteral("Ctrl+Z"));
const QKeySequence kRedo(QStringLiteral("Ctrl+Shift+Z"));

// A shown and active score window, its MML box holding the focus as at start.
struct ActiveWindow : ScoreWindowRig {
    explicit ActiveWindow(std::optional<QStringList> settingsLines = std::nullopt)
        : ScoreWindowRig(std::move(settingsLines)) {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTRY_VERIFY(form->text1()->hasFocus());
    }
    // Keys go where a user's keys go: to the widget with the focus.
    void Press(const QKeySequence& keys) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keySequence(focus, keys);
    }
    bool boxCanUndo(QWidget* box) const {
        if (auto* text = qobject_cast<QPlainTextEdit*>(box)) {
            return text->document()->isUndoAvailable();
        }
        return qobject_cast<QLineEdit*>(box)->isUndoAvailable();
    }
    bool boxCanRedo(QWidget* box) const {
        if (auto* text = qobject_cast<QPlainTextEdit*>(box)) {
            return text->document()->isRedoAvailable();
        }
        return qobject_cast<QLineEdit*>(box)->isRedoAvailable();
    }
    QString boxText(QWidget* box) const {
        if (auto* text = qobject_cast<QPlainTextEdit*>(box)) {
            return text->toPlainText();
        }
        return qobject_cast<QLineEdit*>(box)->text();
    }
    QWidget* box(const QString& name) const {
        return name == QStringLiteral("Text1") ? static_cast<QWidget*>(form->text1())
                                               : form->text2();
    }
};

}  // namespace

class ScoreUndoTest final : public QObject {
    Q_OBJECT
  private slots:
    void keysUndoTheLastClicks();
    void boxUndoesItsOwnTypingFirst_data();
    void boxUndoesItsOwnTypingFirst();
    void redoKeys_data();
    void redoKeys();
    void menuItemsActOnTheGrid();
    void menuItemsFollowTheSteps();
    void undoingClearBringsTheMmlTextBack();
    void typingAfterAClearOutlivesItsUndo_data();
    void typingAfterAClearOutlivesItsUndo();
    void editorWindowKeepsItsOwnKeys();
};

// A click on the staff gives it the focus; the undo keys reach the grid from there.
void ScoreUndoTest::keysUndoTheLastClicks() {
    ActiveWindow rig;
    rig.ReleaseCell(CellIndexOf(1, 5));
    rig.ReleaseCell(CellIndexOf(3, 9), Qt::RightButton);
    rig.ClickKeySignature(6);
    QVERIFY(rig.staff().hasFocus());

    rig.Press(kUndo);
    QCOMPARE(rig.grid().KeySignature[6], 0);
    QCOMPARE(rig.staff().keySignaturePicture(6), QString());
    QCOMPARE(rig.grid().CellState[CellIndexOf(3, 9)], 2);
    rig.Press(kUndo);
    QCOMPARE(rig.grid().CellState[CellIndexOf(3, 9)], 0);
    QCOMPARE(rig.staff().cellPicture(CellIndexOf(3, 9)), QString());
    // Label1 shows what it showed before the rest: the note.
    QCOMPARE(rig.form->label1()->text(), QStringLiteral("♪"));
    QCOMPARE(rig.grid().CellState[CellIndexOf(1, 5)], 1);
    QVERIFY(rig.form->text1()->toPlainText().isEmpty());
}

void ScoreUndoTest::boxUndoesItsOwnTypingFirst_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QKeySequence>("redo");
    // Ctrl+Y redoes a box's own typing first too, whether or not the
    // platform's key bindings make it a redo key of the box.
    QTest::newRow("MML box") << "Text1"
                             << "d4 r4" << kRedo;
    QTest::newRow("MML box, Ctrl+Y") << "Text1"
                                     << "d4 r4" << QKeySequence(QStringLiteral("Ctrl+Y"));
    QTest::newRow("P box") << "Text2"
                           << "5" << kRedo;
    QTest::newRow("P box, Ctrl+Y") << "Text2"
                                   << "5" << QKeySequence(QStringLiteral("Ctrl+Y"));
}

// The box's typing is undone key by key; once none is left, the next key undoes
// the grid's last step. Redo goes the same way back.
void ScoreUndoTest::boxUndoesItsOwnTypingFirst() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QKeySequence, redo);
    ActiveWindow rig(SettingsLines(QStringLiteral("/opt/orfa/ORFA.EXE"), QStringLiteral("9")));
    const int cell = CellIndexOf(2, 7);
    rig.ReleaseCell(cell);
    QWidget* target = rig.box(box);
    QTest::mouseClick(target, Qt::LeftButton);
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key_End);
    const QString original = rig.boxText(target);
    QTest::keyClicks(target, typed);
    QCOMPARE(rig.boxText(target), original + typed);

    for (int press = 0; rig.boxCanUndo(target); ++press) {
        QVERIFY(press < 10);
        rig.Press(kUndo);
        QCOMPARE(rig.grid().CellState[cell], 1);
    }
    QCOMPARE(rig.boxText(target), original);
    rig.Press(kUndo);
    QCOMPARE(rig.grid().CellState[cell], 0);
    QCOMPARE(rig.boxText(target), original);

    for (int press = 0; rig.boxCanRedo(target); ++press) {
        QVERIFY(press < 10);
        rig.Press(redo);
        QCOMPARE(rig.grid().CellState[cell], 0);
    }
    QCOMPARE(rig.boxText(target), original + typed);
    rig.Press(redo);
    QCOMPARE(rig.grid().CellState[cell], 1);
    QCOMPARE(rig.boxText(target), original + typed);
}

void ScoreUndoTest::redoKeys_data() {
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Ctrl+Shift+Z") << QKeySequence(QStringLiteral("Ctrl+Shift+Z"));
    QTest::newRow("Ctrl+Y") << QKeySequence(QStringLiteral("Ctrl+Y"));
}

void ScoreUndoTest::redoKeys() {
    QFETCH(QKeySequence, keys);
    ActiveWindow rig;
    rig.ClickButton(rig.form->command4());
    rig.ClickPreviousNote(9);
    rig.Press(kUndo);
    rig.Press(kUndo);
    QCOMPARE(rig.form->label4()->text(), QStringLiteral("ﾓﾆﾀ楽器"));
    QCOMPARE(rig.grid().StartNoteSet, 0);
    rig.Press(keys);
    QCOMPARE(rig.form->label4()->text(), QStringLiteral("ﾄﾞﾗﾑｾｯﾄ"));
    QCOMPARE(rig.grid().MonitorInstrument, 2);
    QCOMPARE(rig.grid().StartNoteSet, 0);
    rig.Press(keys);
    QCOMPARE(rig.grid().StartNoteSet, 1);
    QCOMPARE(rig.staff().previousNotePicture(9), QStringLiteral("\\mark\\ss.bmp"));
}

// The menu's items undo and redo the grid even while a box has typing to undo.
void ScoreUndoTest::menuItemsActOnTheGrid() {
    ActiveWindow rig;
    rig.ClickButton(rig.form->command3());
    QTest::mouseClick(rig.form->text1(), Qt::LeftButton);
    QTest::keyClicks(rig.form->text1(), QStringLiteral("abc"));
    QVERIFY(rig.form->text1()->document()->isUndoAvailable());

    rig.form->mundo()->trigger();
    QCOMPARE(rig.grid().Clef, 0);
    QCOMPARE(rig.staff().clefPicture(), QStringLiteral("\\mark\\toon.gif"));
    QCOMPARE(rig.form->text1()->toPlainText(), QStringLiteral("abc"));
    rig.form->mredo()->trigger();
    QCOMPARE(rig.grid().Clef, 1);
    QCOMPARE(rig.staff().clefPicture(), QStringLiteral("\\mark\\heon.gif"));
    QCOMPARE(rig.form->text1()->toPlainText(), QStringLiteral("abc"));
    QVERIFY(rig.form->text1()->document()->isUndoAvailable());
}

void ScoreUndoTest::menuItemsFollowTheSteps() {
    ActiveWindow rig;
    QAction* undo = rig.form->mundo();
    QAction* redo = rig.form->mredo();
    auto enabled = [&] { return QList<bool>{undo->isEnabled(), redo->isEnabled()}; };
    QCOMPARE(enabled(), (QList<bool>{false, false}));
    // Choosing a length is no step.
    rig.ClickOption(rig.form->option1(7));
    QCOMPARE(enabled(), (QList<bool>{false, false}));
    rig.ReleaseCell(10);
    QCOMPARE(enabled(), (QList<bool>{true, false}));
    rig.Press(kUndo);
    QCOMPARE(enabled(), (QList<bool>{false, true}));
    // Nothing left to undo: the key does nothing.
    rig.Press(kUndo);
    QCOMPARE(rig.grid().CellState[10], 0);
    QCOMPARE(enabled(), (QList<bool>{false, true}));
    rig.Press(kRedo);
    QCOMPARE(enabled(), (QList<bool>{true, false}));
    rig.Press(kUndo);
    // A new step drops what could have been redone.
    rig.ClickKeySignature(0);
    QCOMPARE(enabled(), (QList<bool>{true, false}));
    QCOMPARE(undo->text(), QStringLiteral("元に戻す"));
    QCOMPARE(redo->text(), QStringLiteral("やり直す"));
}

// Undoing the clear puts back the cells, the previous-note line and the MML text
// the clear took away.
void ScoreUndoTest::undoingClearBringsTheMmlTextBack() {
    ActiveWindow rig;
    rig.ReleaseCell(CellIndexOf(1, 5));
    rig.ClickPreviousNote(4);
    rig.ClickButton(rig.form->command1());
    const QString mml = rig.form->text1()->toPlainText();
    QCOMPARE(mml, QStringLiteral("┃d4   ┃   ┃   ┃   ┃"));
    rig.ClickButton(rig.form->command2());
    QCOMPARE(rig.form->text1()->toPlainText(), QString());
    const QStringList calls = rig.player.calls;

    rig.form->text1()->setFocus();
    rig.Press(kUndo);
    QCOMPARE(rig.form->text1()->toPlainText(), mml);
    QCOMPARE(rig.grid().CellState[CellIndexOf(1, 5)], 1);
    QCOMPARE(rig.staff().previousNotePicture(4), QStringLiteral("\\mark\\ss.bmp"));
    QCOMPARE(rig.player.calls, calls);
    rig.Press(kRedo);
    QCOMPARE(rig.form->text1()->toPlainText(), QString());
    QCOMPARE(rig.grid().CellState[CellIndexOf(1, 5)], 0);
    QCOMPARE(rig.player.calls, calls);
    QVERIFY(rig.messages.shown.isEmpty());
}

void ScoreUndoTest::typingAfterAClearOutlivesItsUndo_data() {
    QTest::addColumn<QString>("typed");
    // What typing may hold is the editor's rule (tst_score_steps); one text shows the wiring.
    QTest::newRow("MML") << QStringLiteral("c4 e4 g4");
}

// 変換, クリア, typing into the MML box, then 元に戻す and やり直す from the menu:
// the grid comes and goes, the typing stays on the screen throughout.
void ScoreUndoTest::typingAfterAClearOutlivesItsUndo() {
    QFETCH(QString, typed);
    ActiveWindow rig;
    rig.ReleaseCell(CellIndexOf(1, 5));
    rig.ClickPreviousNote(4);
    rig.ClickButton(rig.form->command1());
    QVERIFY(!rig.form->text1()->toPlainText().isEmpty());
    rig.ClickButton(rig.form->command2());
    QTest::mouseClick(rig.form->text1(), Qt::LeftButton);
    QTest::keyClicks(rig.form->text1(), typed);
    QCOMPARE(rig.form->text1()->toPlainText(), typed);

    rig.form->mundo()->trigger();
    QCOMPARE(rig.grid().CellState[CellIndexOf(1, 5)], 1);
    QCOMPARE(rig.form->text1()->toPlainText(), typed);
    rig.form->mredo()->trigger();
    QCOMPARE(rig.grid().CellState[CellIndexOf(1, 5)], 0);
    QCOMPARE(rig.form->text1()->toPlainText(), typed);
    // The box's own undo still reaches back through the typing.
    QVERIFY(rig.form->text1()->document()->isUndoAvailable());
}

// The text editor window's Ctrl+Z is its own.
void ScoreUndoTest::editorWindowKeepsItsOwnKeys() {
    ActiveWindow rig;
    rig.ReleaseCell(CellIndexOf(4, 4));
    rig.ClickButton(rig.form->command5());
    Form3* editor = rig.form->textWindowIfLoaded();
    QVERIFY(editor);
    editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(editor));
    QPlainTextEdit* text = editor->editorText();
    text->setFocus();
    QTRY_VERIFY(text->hasFocus());
    QTest::keyClicks(text, QStringLiteral("c4"));
    QTest::keySequence(text, kUndo);
    QCOMPARE(text->toPlainText(), QString());
    QTest::keySequence(text, kUndo);
    QCOMPARE(rig.grid().CellState[CellIndexOf(4, 4)], 1);
    editor->hide();
}

QTEST_MAIN(ScoreUndoTest)
#include "tst_score_undo.moc"
