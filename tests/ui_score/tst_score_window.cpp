// The window as a whole: its layout, its start, the convert command with the
// play file and the player, the edit button, the menu and the stop.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include "kit/twips.h"
#include "settings/player_dialog.h"
#include "tests/support/ansi_lines.h"
#include "tests/support/test_files.h"
#include "tests/ui_score/score_window_rig.h"
#include "ui/score/form_surface.h"
#include "ui/text/text_window.h"

using namespace ob;
using namespace ob::test;

namespace {

// The text the convert command must give for the clicks in EnterExample1. Column 1 gives d4, the
// two notes of column 2 share the brackets, column 3 gives the rest _8, and columns 5 and 6 give
// <d+2 and >c-4. with its dot. All of them fall in the first bar, so the other three stay blank.
const QString kExample1 = QStringLiteral("┃d4[m4s8]8_8<d+2>c-4.   ┃   ┃   ┃   ┃");

// The bytes a file must hold for these lines: each is encoded with EncodeAnsi and ended by CR LF,
// the last one too. Comparing bytes and not decoded text makes a wrong encoding or line end fail
// the test.
QByteArray Cp932Lines(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += EncodeAnsi(line).bytes + "\r\n";
    }
    return bytes;
}

// Example 1 entered as a user would: flats on the class of line 3, the
// previous note on line 4, then the cells column by column.
void EnterExample1(ScoreWindowRig& rig) {
    Form1& f = *rig.form;
    rig.ClickKeySignature(3);
    rig.ClickKeySignature(3);
    rig.ClickPreviousNote(4);
    rig.ReleaseCell(CellIndexOf(1, 5));
    rig.ReleaseCell(CellIndexOf(2, 7));
    rig.ClickOption(f.option1(6));
    rig.ReleaseCell(CellIndexOf(2, 9));
    // The right button enters a rest. It takes the length chosen last, index 6, and so reads _8.
    rig.ReleaseCell(CellIndexOf(3, 1), Qt::RightButton);
    rig.ClickOption(f.option2());
    rig.ReleaseCell(CellIndexOf(4, 12));
    rig.ClickOption(f.option1(2));
    rig.ReleaseCell(CellIndexOf(5, 12));
    rig.ClickOption(f.option1(5));
    rig.ReleaseCell(CellIndexOf(6, 11));
}

}  // namespace

// Each test builds its own rig, so no grid, file or recorded call passes from one test to the
// next. A slot ending in _data fills the table for the slot of the same name, which then runs once
// for each row and reads its values with QFETCH.
class ScoreWindowTest final : public QObject {
    Q_OBJECT
  private slots:
    void windowLayout();
    void elementPlaces_data();
    void elementPlaces();
    void menu();
    void startState();
    void focusInTheMmlBoxWhenShown();
    void convertEnteredMelody();
    void convertWithDrumSetAndNewPNumber();
    void playFileWriteFailureStartsNoPlayer();
    void editButtonSwitchesToTheEditor();
    void playerDialogOpensOnce();
    void stopOrder_data();
    void stopOrder();
    void stopReportsAFailedSave();
    void stopAsksFirstAboutAnUnsavedGrid_data();
    void stopAsksFirstAboutAnUnsavedGrid();
};

// Checks what the user sees before touching anything: title, window buttons, fixed size, captions,
// fonts and pictures. The exact place of each element is left to elementPlaces.
void ScoreWindowTest::windowLayout() {
    ScoreWindowRig rig;
    Form1& f = *rig.form;
    QCOMPARE(f.windowTitle(), QStringLiteral("Orfaビギナー Ver.2.0"));
    const Qt::WindowFlags flags = f.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!f.windowIcon().isNull());

    // The client area lies below the menu bar and has the designed size; the
    // window cannot be resized.
    QCOMPARE(f.surface().size(), QSize(702, 297));
    QCOMPARE(f.surface().y(), f.menuBar()->height());
    // Equal minimum and maximum sizes are what fix the window. Qt clamps the resize below to them,
    // so asking for 900 by 500 must leave the client area as it was.
    QCOMPARE(f.minimumSize(), f.maximumSize());
    f.resize(900, 500);
    QCOMPARE(f.surface().size(), QSize(702, 297));

    // Every element is a direct child of the client area.
    for (QWidget* child : std::initializer_list<QWidget*>{
             &f.staff(), f.text1(), f.text2(), f.option1(0), f.option4(), f.hScroll1(),
             f.command1(), f.command6(), f.label1(), f.label6()}) {
        QCOMPARE(child->parentWidget(), &f.surface());
        // isVisibleTo tells whether the element is hidden by a flag, not whether it lies inside
        // the window. HScroll1 passes although its top is at 5565 twips, which at 15 twips a pixel
        // is 371, below the client area's height of 297.
        QVERIFY(child->isVisibleTo(&f));
        QVERIFY(child->isEnabled());
    }
    QCOMPARE(f.option4()->text(), QStringLiteral("Option4"));
    QVERIFY(f.option2()->text().isEmpty());
    QVERIFY(f.option3()->text().isEmpty());
    QVERIFY(f.command3()->text().isEmpty());
    QVERIFY(f.command4()->text().isEmpty());
    QCOMPARE(f.command1()->text(), QStringLiteral("　変換/　　モニタ"));
    QCOMPARE(f.command2()->text(), QStringLiteral("ｸﾘｱ"));
    QCOMPARE(f.command5()->text(), QStringLiteral("編集"));
    QCOMPARE(f.command6()->text(), QStringLiteral("ｺﾋﾟｰ"));
    QCOMPARE(f.label2()->text(), QStringLiteral("♯"));
    QCOMPARE(f.label3()->text(), QStringLiteral("♭"));
    QCOMPARE(f.label5()->text(), QStringLiteral("P"));
    QCOMPARE(f.label6()->text(), QStringLiteral("ﾅﾁｭ"));
    QCOMPARE(f.text1()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(f.text1()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!f.text1()->isReadOnly());

    // Fonts asked for by name, at their designed sizes.
    const struct {
        QWidget* widget;
        qreal points;
    } fonts[] = {{f.option1(3), 9.75}, {f.label1(), 12},  {f.label2(), 11.25},
                 {f.label3(), 11.25},  {f.text1(), 9.75}, {f.command1(), 8.25}};
    for (const auto& font : fonts) {
        // QFont::family gives the name that was asked for, not the font the system found for it,
        // so this holds on a machine without the Japanese font too.
        QCOMPARE(font.widget->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
        QCOMPARE(font.widget->font().pointSizeF(), font.points);
    }

    // The seven length pictures and the treble clef.
    const QStringList lengths{"\\onpu\\1.bmp",  "\\onpu\\2.bmp",  "\\onpu\\4.bmp", "\\onpu\\8.bmp",
                              "\\onpu\\16.bmp", "\\onpu\\32.bmp", "\\onpu\\64.bmp"};
    for (int j = 0; j < 7; ++j) {
        QCOMPARE(f.surface().lengthPicture(j), lengths[j]);
        QCOMPARE(FormSurface::LengthPictureRect(j), TwipsRect(1890 + 600 * j, 30, 165, 105));
    }
    QCOMPARE(rig.staff().clefPicture(), QStringLiteral("\\mark\\toon.gif"));
    // clefRect is relative to the staff. The staff is a direct child of the client area, so adding
    // its position gives the place in client coordinates.
    QCOMPARE(rig.staff().clefRect().topLeft() + rig.staff().pos(), QPoint(0, 95));
}

// The rectangles are x, y, width and height in twips, not pixels; elementPlaces converts them.
void ScoreWindowTest::elementPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::newRow("Text1") << "Text1" << QRect(30, 2970, 10455, 1455);
    QTest::newRow("Text2") << "Text2" << QRect(810, 330, 360, 270);
    QTest::newRow("HScroll1") << "HScroll1" << QRect(105, 5565, 1065, 225);
    QTest::newRow("Command1") << "Command1" << QRect(9240, 0, 915, 690);
    QTest::newRow("Command2") << "Command2" << QRect(7245, 0, 600, 690);
    QTest::newRow("Command3") << "Command3" << QRect(135, 630, 240, 240);
    QTest::newRow("Command4") << "Command4" << QRect(420, 90, 225, 225);
    QTest::newRow("Command5") << "Command5" << QRect(8505, 0, 600, 690);
    QTest::newRow("Command6") << "Command6" << QRect(7875, 0, 600, 690);
    QTest::newRow("Label1") << "Label1" << QRect(1470, 210, 360, 390);
    QTest::newRow("Label2") << "Label2" << QRect(6060, 105, 225, 225);
    QTest::newRow("Label3") << "Label3" << QRect(6405, 105, 225, 225);
    QTest::newRow("Label4") << "Label4" << QRect(735, 105, 675, 225);
    QTest::newRow("Label5") << "Label5" << QRect(660, 390, 210, 255);
    QTest::newRow("Label6") << "Label6" << QRect(6690, 150, 435, 180);
    QTest::newRow("Option2") << "Option2" << QRect(6060, 420, 330, 225);
    QTest::newRow("Option3") << "Option3" << QRect(6375, 420, 330, 225);
    QTest::newRow("Option4") << "Option4" << QRect(6720, 420, 225, 225);
    // The fourteen length buttons stand in seven columns of two, the even index above the odd one.
    // For k = 5 the column is 5 / 2 = 2, so x is 1845 + 1200 = 3045 and y is 435. From k = 8 on
    // they are 615 wide instead of 465.
    for (int k = 0; k < 14; ++k) {
        QTest::addRow("Option1(%d)", k)
            << QStringLiteral("Option1(%1)").arg(k)
            << QRect(1845 + 600 * (k / 2), k % 2 == 0 ? 210 : 435, k <= 7 ? 465 : 615, 195);
    }
}

void ScoreWindowTest::elementPlaces() {
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    ScoreWindowRig rig(std::nullopt, false);
    // The lookup goes by object name, so renaming a widget's object breaks its row here even when
    // its place is unchanged.
    auto* element = rig.form->findChild<QWidget*>(name);
    QVERIFY(element);
    QCOMPARE(element->geometry(), TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
}

void ScoreWindowTest::menu() {
    ScoreWindowRig rig(std::nullopt, false);
    Form1& f = *rig.form;
    const QList<QAction*> bar = f.menuBar()->actions();
    QCOMPARE(bar.size(), 1);
    QCOMPARE(bar[0]->menu(), f.mmeni());
    QCOMPARE(f.mmeni()->title(), QStringLiteral("メニュー"));
    const QList<QAction*> items = f.mmeni()->actions();
    // The count takes in the two separators, at 3 and 6, because QMenu::actions lists them like
    // other items. An item added to the menu shifts the indexes checked after it.
    QCOMPARE(items.size(), 8);
    QCOMPARE(items[0]->menu(), f.mset());
    QCOMPARE(f.mset()->title(), QStringLiteral("設定"));
    QCOMPARE(items[1], f.mopen());
    QCOMPARE(f.mopen()->text(), QStringLiteral("楽譜を開く…"));
    QCOMPARE(items[2], f.msave());
    QCOMPARE(f.msave()->text(), QStringLiteral("楽譜を保存…"));
    QVERIFY(items[3]->isSeparator());
    QCOMPARE(items[4], f.mundo());
    QCOMPARE(items[5], f.mredo());
    QVERIFY(items[6]->isSeparator());
    QCOMPARE(items[7], f.mend());
    QCOMPARE(f.mundo()->text(), QStringLiteral("元に戻す"));
    QCOMPARE(f.mredo()->text(), QStringLiteral("やり直す"));
    QCOMPARE(f.mundo()->shortcuts(), QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Z"))});
    // The order counts: Qt takes the first key of the list as the action's primary shortcut, the
    // one a menu shows beside the item.
    QCOMPARE(f.mredo()->shortcuts(),
             (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                  QKeySequence(QStringLiteral("Ctrl+Y"))}));
    QCOMPARE(f.mend()->text(), QStringLiteral("終了"));
    QCOMPARE(f.mset()->actions(), (QList<QAction*>{f.morfa(), f.mpreview()}));
    QCOMPARE(f.morfa()->text(), QStringLiteral("Orfa本体設定"));
    QCOMPARE(f.mpreview()->text(), QStringLiteral("音符を置いたときに音を出す"));
    // Undo and redo are left out of this list since they alone among the items have keys.
    for (QAction* action : {f.morfa(), f.mpreview(), f.mopen(), f.msave(), f.mend()}) {
        QVERIFY(action->shortcut().isEmpty());
    }
}

void ScoreWindowTest::startState() {
    // Path and P number differ from the rig's usual ones, so the checks below can tell values read
    // from the settings from defaults.
    ScoreWindowRig rig(SettingsLines(QStringLiteral("/opt/orfa/ORFA.EXE"), QStringLiteral("96")));
    Form1& f = *rig.form;
    const ScoreGrid& grid = rig.grid();
    QVERIFY(f.option1(4)->isChecked());
    for (QRadioButton* other :
         {f.option1(0), f.option1(5), f.option1(13), f.option2(), f.option3(), f.option4()}) {
        QVERIFY(!other->isChecked());
    }
    QCOMPARE(grid.LengthIndex, 4);
    // The remembered scroll value must agree with the scroll bar from the start; both begin at
    // 100.
    QCOMPARE(grid.LastScrollValue, 100);
    QCOMPARE(f.hScroll1()->value(), 100);
    QCOMPARE(grid.RestInput, 0);
    QCOMPARE(grid.MonitorInstrument, 1);
    QCOMPARE(grid.Clef, 0);
    QCOMPARE(grid.StartNoteSet, 0);
    QCOMPARE(f.label1()->text(), QString());
    QCOMPARE(f.label4()->text(), QStringLiteral("ﾓﾆﾀ楽器"));
    QCOMPARE(f.text1()->toPlainText(), QString());
    QCOMPARE(f.text2()->text(), QStringLiteral("96"));
    QCOMPARE(grid.PValue, QStringLiteral("96"));
    QCOMPARE(rig.settings.PlayerPath, QStringLiteral("/opt/orfa/ORFA.EXE"));
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        QCOMPARE(grid.CellState[i], 0);
        QCOMPARE(rig.staff().cellPicture(i), QString());
    }
    // Signature and previous-note lines run from 0 to 20.
    for (int line = 0; line < 21; ++line) {
        QCOMPARE(grid.KeySignature[line], 0);
        QCOMPARE(rig.staff().keySignaturePicture(line), QString());
        QCOMPARE(rig.staff().previousNotePicture(line), QString());
    }
    // The editor is loaded, hidden, with the phrases; only this window shows.
    Form3* editor = f.textWindowIfLoaded();
    // QVERIFY leaves the test when the pointer is null, so the lines after it may use the editor.
    QVERIFY(editor);
    QVERIFY(!editor->isVisible());
    QCOMPARE(editor->phraseBox(9)->text(), QStringLiteral("phrase 9"));
    // The two loaded windows are this one and the hidden editor. The player dialog is not among
    // them until it is first chosen.
    QCOMPARE(rig.registry.loadedCount(), 2);
    QVERIFY(!f.playerDialogIfLoaded());
    QVERIFY(rig.messages.shown.isEmpty());
    QVERIFY(rig.player.calls.isEmpty());
}

void ScoreWindowTest::focusInTheMmlBoxWhenShown() {
    // The second argument keeps the rig from showing the window, so the test can show it itself
    // and watch where the focus goes.
    ScoreWindowRig rig(std::nullopt, false);
    rig.form->show();
    rig.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.form.get()));
    // Focus can arrive some events after the window becomes active, so the check is repeated until
    // it holds or times out.
    QTRY_VERIFY(rig.form->text1()->hasFocus());
}

void ScoreWindowTest::convertEnteredMelody() {
    ScoreWindowRig rig;
    EnterExample1(rig);
    QCOMPARE(rig.grid().StartOctaveGroup, 2);
    QCOMPARE(rig.form->text2()->text(), QStringLiteral("120"));

    rig.ClickButton(rig.form->command1());
    QVERIFY(rig.messages.shown.isEmpty());
    QCOMPARE(rig.form->text1()->toPlainText(), kExample1);
    // The play file holds the P number on a line of its own and then the same text as the box.
    QCOMPARE(ReadBytes(rig.playFilePath()), Cp932Lines({QStringLiteral("P120"), kExample1}));
    QCOMPARE(rig.player.calls, QStringList{QStringLiteral("launch ") + rig.folder() + "/ORFA.EXE " +
                                           rig.playFilePath()});

    // Converting again gives the same line and launches again.
    rig.ClickButton(rig.form->command1());
    // The second conversion replaces the text in the box; were it appended, the line would stand
    // there twice.
    QCOMPARE(rig.form->text1()->toPlainText(), kExample1);
    QCOMPARE(rig.player.calls.size(), 2);
}

void ScoreWindowTest::convertWithDrumSetAndNewPNumber() {
    ScoreWindowRig rig;
    rig.ClickButton(rig.form->command3());  // bass
    rig.ClickPreviousNote(5);
    rig.ReleaseCell(CellIndexOf(17, 18));
    rig.ClickButton(rig.form->command4());
    QLineEdit* box = rig.form->text2();
    box->clear();
    // The number is typed with key events, as a user would enter it, not set with setText.
    QTest::keyClicks(box, QStringLiteral("80"));

    rig.ClickButton(rig.form->command1());
    const QString line = QStringLiteral("┃   ┃<<r4   ┃   ┃   ┃");
    QCOMPARE(rig.form->text1()->toPlainText(), line);
    // With bass clef and drum set the play file is more than a copy of the box: its first line is
    // longer than the plain P120 of the melody test, and >> stands before the MML text. The box
    // shows the line without it.
    QCOMPARE(ReadBytes(rig.playFilePath()),
             Cp932Lines({QStringLiteral("@Z P80 #Z0"), QStringLiteral(">>") + line}));
    QCOMPARE(rig.grid().PValue, QStringLiteral("80"));
}

void ScoreWindowTest::playFileWriteFailureStartsNoPlayer() {
    ScoreWindowRig rig;
    // A folder where the play file belongs: it cannot be replaced.
    QVERIFY(QDir().mkpath(rig.playFilePath()));
    rig.ClickPreviousNote(8);
    rig.ReleaseCell(CellIndexOf(1, 9));
    rig.ClickButton(rig.form->command1());
    // The conversion itself still succeeds: the text is in the box although the file could not be
    // written. Only the launch is dropped, after one message that names the file.
    QCOMPARE(rig.form->text1()->toPlainText(), QStringLiteral("┃s4   ┃   ┃   ┃   ┃"));
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY(rig.messages.shown[0].text.contains(QStringLiteral("tyoi.txt")));
    QCOMPARE(rig.messages.shown[0].buttons, MsgButtons::Ok);
    QVERIFY(rig.player.calls.isEmpty());
    QVERIFY(rig.form->isLoaded());
}

void ScoreWindowTest::editButtonSwitchesToTheEditor() {
    ScoreWindowRig rig;
    rig.ClickButton(rig.form->command5());
    QVERIFY(!rig.form->isVisible());
    QVERIFY(rig.form->isLoaded());
    Form3* editor = rig.form->textWindowIfLoaded();
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    // Switching to the editor closes the player but only hides this window. It stays loaded, so
    // ShowWithMmlFocus can bring it back.
    QCOMPARE(rig.player.calls, QStringList{QStringLiteral("close")});

    rig.form->ShowWithMmlFocus();
    QVERIFY(rig.form->isVisible());
    editor->hide();
}

void ScoreWindowTest::playerDialogOpensOnce() {
    ScoreWindowRig rig;
    QVERIFY(!rig.form->playerDialogIfLoaded());
    rig.form->morfa()->trigger();
    Form2* dialog = rig.form->playerDialogIfLoaded();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // Score window, editor and dialog make three. Choosing the item again must find the open
    // dialog and leave the count alone.
    QCOMPARE(rig.registry.loadedCount(), 3);
    rig.form->morfa()->trigger();
    QCOMPARE(rig.form->playerDialogIfLoaded(), dialog);
    QCOMPARE(rig.registry.loadedCount(), 3);

    // Unloaded, it loads afresh on the next choice.
    QVERIFY(dialog->Unload());
    QVERIFY(!rig.form->playerDialogIfLoaded());
    rig.form->morfa()->trigger();
    QVERIFY(rig.form->playerDialogIfLoaded());
    QVERIFY(rig.form->playerDialogIfLoaded()->isVisible());
}

void ScoreWindowTest::stopOrder_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("withDialog");
    QTest::newRow("menu item") << "menu" << false;
    QTest::newRow("close box") << "close" << false;
    QTest::newRow("menu item, dialog open") << "menu" << true;
    QTest::newRow("close box, dialog open") << "close" << true;
}

void ScoreWindowTest::stopOrder() {
    QFETCH(QString, how);
    QFETCH(bool, withDialog);
    ScoreWindowRig rig(SettingsLines(QStringLiteral("/opt/orfa/ORFA.EXE"), QStringLiteral("100")));
    Form1& f = *rig.form;
    if (withDialog) {
        f.morfa()->trigger();
        QVERIFY(f.playerDialogIfLoaded());
    }
    // An edited phrase shows later that the settings were written from the editor's present
    // content, so they must be taken before the editor is unloaded.
    f.textWindow().phraseBox(2)->setText(QStringLiteral("edited"));
    // With the old file gone, a settings file found later can only come from this stop.
    QFile::remove(rig.settingsPath());

    // When the player is closed, the settings are written and the other windows gone.
    bool savedFirst = false;
    bool othersUnloadedFirst = false;
    // The hook runs while the player is being called, so it sees the state at that very moment.
    // Checks made after the stop could not tell the order of the steps. Both flags start false and
    // stay so if the player is never closed.
    rig.player.onCall = [&](const QString& call) {
        if (call == QStringLiteral("close")) {
            savedFirst = QFileInfo::exists(rig.settingsPath());
            othersUnloadedFirst = !f.textWindowIfLoaded() && !f.playerDialogIfLoaded();
        }
    };

    if (how == QStringLiteral("menu")) {
        f.mend()->trigger();
    } else {
        QVERIFY(f.close() || !f.isVisible());
    }

    QVERIFY(!f.isLoaded());
    QVERIFY(!f.isVisible());
    QCOMPARE(rig.player.calls, QStringList{QStringLiteral("close")});
    QVERIFY(savedFirst);
    QVERIFY(othersUnloadedFirst);
    QCOMPARE(rig.registry.loadedCount(), 0);
    QCOMPARE(rig.lastWindowSignals, 1);
    // The grid was never touched, so the stop asks nothing; the edited phrase alone raises no
    // question.
    QVERIFY(rig.messages.shown.isEmpty());

    const AnsiLines saved = ReadAnsiLines(rig.settingsPath());
    QVERIFY(saved.ok());
    QCOMPARE(saved.lines.size(), 13);
    QCOMPARE(saved.lines[0], QStringLiteral("/opt/orfa/ORFA.EXE"));
    QCOMPARE(saved.lines[1], QStringLiteral("100"));
    // The path and P number come first in the file, and phrase box 2 is at index 5.
    QCOMPARE(saved.lines[5], QStringLiteral("edited"));
    QVERIFY(ReadBytes(rig.settingsPath()).endsWith("\r\n"));

    // A second request finds the window unloaded and does nothing.
    QVERIFY(!f.Unload());
    QCOMPARE(rig.player.calls.size(), 1);
}

void ScoreWindowTest::stopReportsAFailedSave() {
    ScoreWindowRig rig;
    // A folder in the place of the settings file makes the save fail.
    QVERIFY(QDir().mkpath(rig.settingsPath()));
    bool reportedBeforeClose = false;
    rig.messages.onShow = [&](const QString&) { reportedBeforeClose = rig.player.calls.isEmpty(); };
    rig.form->mend()->trigger();
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY(rig.messages.shown[0].text.contains(QStringLiteral("begin.ini")));
    // A failed save does not hold up the stop, but the message must come while the player is still
    // untouched. Afterwards the windows are unloaded and the player closed as usual.
    QVERIFY(reportedBeforeClose);
    QVERIFY(!rig.form->isLoaded());
    QCOMPARE(rig.player.calls, QStringList{QStringLiteral("close")});
    QCOMPARE(rig.registry.loadedCount(), 0);
}

// What the file dialog is made to answer when Yes leads to a save: a usable path, no path, or a
// path in a folder that does not exist. NotAsked queues nothing for it.
enum class SaveDialog { Answered, Cancelled, FailingPath, NotAsked };

void ScoreWindowTest::stopAsksFirstAboutAnUnsavedGrid_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("savedBefore");  // the grid went to a score file before 終了
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<SaveDialog>("dialog");
    QTest::addColumn<bool>("stops");
    QTest::newRow("menu item, Yes, saved")
        << "menu" << false << MsgAnswer::Yes << SaveDialog::Answered << true;
    QTest::newRow("close box, Yes, saved")
        << "close" << false << MsgAnswer::Yes << SaveDialog::Answered << true;
    QTest::newRow("menu item, Yes, save cancelled")
        << "menu" << false << MsgAnswer::Yes << SaveDialog::Cancelled << false;
    QTest::newRow("menu item, Yes, save failed")
        << "menu" << false << MsgAnswer::Yes << SaveDialog::FailingPath << false;
    QTest::newRow("menu item, No")
        << "menu" << false << MsgAnswer::No << SaveDialog::NotAsked << true;
    QTest::newRow("close box, Cancel")
        << "close" << false << MsgAnswer::Cancel << SaveDialog::NotAsked << false;
    // The queued Cancel is a trap: if the question came up after all, Cancel would keep the window
    // open and the row, which expects a stop, would fail.
    QTest::newRow("menu item, saved before: no question")
        << "menu" << true << MsgAnswer::Cancel << SaveDialog::NotAsked << true;
}

// With a grid no score file keeps, the stop's one new step comes first: the
// question, before the settings are written and the player is closed.
void ScoreWindowTest::stopAsksFirstAboutAnUnsavedGrid() {
    QFETCH(QString, how);
    QFETCH(bool, savedBefore);
    QFETCH(MsgAnswer, answer);
    QFETCH(SaveDialog, dialog);
    QFETCH(bool, stops);
    ScoreWindowRig rig;
    Form1& f = *rig.form;
    // One note is enough to make the grid differ from what any score file keeps.
    rig.ReleaseCell(CellIndexOf(1, 5));
    f.textWindow().phraseBox(2)->setText(QStringLiteral("edited"));
    const QString score = rig.file("song.obscore");
    if (savedBefore) {
        // The answer must be queued before the item is triggered. The saved file is then removed,
        // so that a score file found at the end can only come from a save during the stop.
        rig.files.saveAnswers.push_back(score);
        f.msave()->trigger();
        QVERIFY(QFileInfo::exists(score));
        QFile::remove(score);
    }
    QFile::remove(rig.settingsPath());
    bool askedFirst = false;
    rig.messages.onShow = [&](const QString& text) {
        if (text == kUnsavedScoreQuestion) {
            // The question must come before anything is done that Cancel could not take back: no
            // settings written, no player closed, the editor still loaded.
            askedFirst = !QFileInfo::exists(rig.settingsPath()) && rig.player.calls.isEmpty() &&
                         f.textWindowIfLoaded() != nullptr;
        }
    };
    rig.messages.answers.push_back(answer);
    if (dialog == SaveDialog::Answered) {
        rig.files.saveAnswers.push_back(score);
    } else if (dialog == SaveDialog::Cancelled) {
        rig.files.saveAnswers.push_back(std::nullopt);
    } else if (dialog == SaveDialog::FailingPath) {
        rig.files.saveAnswers.push_back(rig.file("no such folder/song.obscore"));
    }

    if (how == QStringLiteral("menu")) {
        f.mend()->trigger();
    } else {
        // The result of close is not checked here, since in some rows the window rightly refuses.
        f.close();
    }

    QCOMPARE(rig.messages.shown.isEmpty(), savedBefore);
    if (!savedBefore) {
        QCOMPARE(rig.messages.shown[0].text, kUnsavedScoreQuestion.toString());
        QCOMPARE(rig.messages.shown[0].buttons, MsgButtons::YesNoCancel);
        QVERIFY(askedFirst);
    }
    // An empty queue shows that the dialog was opened in the rows that gave it an answer, the
    // cancelled one included.
    QCOMPARE(rig.files.saveAnswers.size(), 0);
    QCOMPARE(QFileInfo::exists(score), dialog == SaveDialog::Answered);
    if (dialog == SaveDialog::FailingPath) {
        // The question is the first message and the failed save the second. The stop is then given
        // up, so the grid is not lost.
        QCOMPARE(rig.messages.shown.size(), 2);
        QVERIFY(rig.messages.shown[1].text.contains(QStringLiteral("保存できませんでした")));
    }
    QCOMPARE(f.isLoaded(), !stops);
    QCOMPARE(rig.player.calls, stops ? QStringList{QStringLiteral("close")} : QStringList());
    QCOMPARE(QFileInfo::exists(rig.settingsPath()), stops);
    if (!stops) {
        // The window goes on as it was: the grid, the editor and the question next time.
        QVERIFY(f.isVisible());
        QVERIFY(f.textWindowIfLoaded());
        QCOMPARE(rig.grid().CellState[CellIndexOf(1, 5)], 1);
        // The grid still counts as changed, so the next stop will ask again; a cancelled or failed
        // save must not clear that mark.
        QVERIFY(f.editor().isContentChanged());
    }
}

// Supplies main with a QApplication and runs the slots. The moc file included after it is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ScoreWindowTest)
#include "tst_score_window.moc"
