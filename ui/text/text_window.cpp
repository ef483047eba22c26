/*
 * Builds the editor window and turns its clicks into work on the text. EditorDocument handles
 * opening, saving and closing, hears of edits through TextChangeWatch and Text1_Change, and
 * answers with signals that set the title and the wait cursor. Pastes and the toolbar's editing
 * commands are posted as key presses, so they take effect only after the click handler has
 * returned. Closing the window and the exit menu both go through Unload, where the document can
 * refuse. The controls must be built first, since the toolbar sits on the client widget and
 * Form3_Load uses the document and the text box.
 */
#include "ui/text/text_window.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QWindow>
#include <limits>

#include "assets/app_icon.h"
#include "common/app_folder.h"
#include "common/numeric_text.h"
#include "kit/accessibility.h"
#include "kit/designed_font.h"
#include "kit/twips.h"
#include "playback/play_file.h"
#include "playback/player.h"
#include "settings/module1.h"
#include "ui/text/document_file.h"
#include "ui/text/editor_text_box.h"
#include "ui/text/text_change_watch.h"
#include "ui/text/toolbar_pictures.h"

namespace ob {

namespace {

// In twips, as are the other places and sizes of controls here. The text box ends 45 short of the
// right edge (11130 - 11085) and 15 short of the bottom (7290 - 750 - 6525), the margins that
// Form3_Resize keeps.
constexpr int kClientWidth = 11130;
constexpr int kClientHeight = 7290;
// The editor text at the designed size; it grows and shrinks with the window,
// keeping its margins to the client area's right and bottom edges.
constexpr int kText1Left = 0, kText1Top = 750, kText1Width = 11085, kText1Height = 6525;
constexpr double kDesignedEditorPoints = 11.25;
// Sizes beyond this come only from a hand-edited settings file; they would make
// the editor unusable, so the designed size stays.
constexpr double kLargestEditorPoints = 1000;

// Only the corners differ between phrases; the sizes are fixed in BuildControls. Entries run down
// each column: an even index is the upper row, the following odd one the lower.
struct PhrasePlace {
    int boxLeft, boxTop, buttonLeft, buttonTop;
};
constexpr std::array<PhrasePlace, Form3::kPhraseCount> kPhrasePlaces{{
    {2730, 30, 3360, 45},
    {2730, 375, 3360, 390},
    {3750, 30, 4395, 45},
    {3750, 375, 4395, 390},
    {4800, 30, 5445, 45},
    {4800, 375, 5445, 390},
    {5850, 30, 6495, 45},
    {5850, 375, 6495, 390},
    {6900, 45, 7545, 60},
    {6900, 375, 7545, 390},
}};

// The key doubles as object name and action data, and Toolbar1_ButtonClick compares against it. A
// key without a branch there gives a button that does nothing.
struct ToolbarButton {
    const char16_t* key;
    const char16_t* tooltip;
    const char16_t* picture;
};
constexpr std::array<ToolbarButton, 7> kToolbarButtons{{
    {u"開く", u"開く", u"Open"},
    {u"上書き保存", u"上書き保存", u"Save"},
    {u"切り取り", u"切り取り", u"Cut"},
    {u"ｺﾋﾟｰ", u"ｺﾋﾟｰ", u"Copy"},
    {u"貼り付け", u"貼り付け", u"Paste"},
    {u"元に戻す", u"元に戻す", u"Undo"},
    {u"新行", u"新しい行に移る", u"新行"},
}};

constexpr QStringView kChordBoxName = u"コード";

// What a screen reader says for the controls whose own text says nothing: the
// editor text, the chord and size boxes and the caption-less paste buttons.
// The phrase boxes and their buttons are named by number where they are made.
constexpr AccessibleText kAccessibleTexts[] = {
    {u"Text1", u"MMLテキスト", u"編集するMML"},
    {u"Combo1", kChordBoxName, u"貼り付けるコード名"},
    {u"Command4", u"コードを貼り付け", u"選んだコード名をMMLテキストに貼り付ける"},
    {u"Command1", u"モニタ", u"MMLテキスト全体か選んだところを演奏する"},
    {u"Combo2", u"フォントサイズ"},
    {u"Command5", u"フォントサイズを決める"},
    {u"Toolbar1", u"ツールバー"},
};
constexpr QStringView kPhraseBoxName = u"フレーズ%1";
constexpr QStringView kPhraseBoxDescription = u"ボタンで貼り付けるフレーズ";
constexpr QStringView kPhraseButtonName = u"フレーズ%1を貼り付け";

// Each entry is pasted exactly as written: the leading space sets the chord off from the text
// before the cursor, and the quotes go in as well.
constexpr std::array<const char16_t*, 21> kChords{
    u" 'A'",  u" 'Am'", u" 'A7'", u" 'B'",  u" 'Bm'", u" 'B7'", u" 'C'",
    u" 'Cm'", u" 'C7'", u" 'D'",  u" 'Dm'", u" 'D7'", u" 'E'",  u" 'Em'",
    u" 'E7'", u" 'F'",  u" 'Fm'", u" 'F7'", u" 'G'",  u" 'Gm'", u" 'G7'",
};

constexpr std::array<const char16_t*, 10> kFontSizes{
    u"9", u"10", u"11", u"12", u"14", u"16", u"18", u"20", u"22", u"24",
};

template <std::size_t N>
QStringList Texts(const std::array<const char16_t*, N>& texts) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(N));
    for (const char16_t* text : texts) {
        list.append(QString::fromUtf16(text));
    }
    return list;
}

// Indexed(u"Text2", 3) gives "Text2(3)".
QString Indexed(QStringView name, int index) {
    return QStringLiteral("%1(%2)").arg(name).arg(index);
}

}  // namespace

Form3::Form3(AppServices& services, ScoreWindowLink& scoreWindow, QWidget* parent)
    : QMainWindow(parent),
      m_services(services),
      m_scoreWindow(scoreWindow),
      m_lifecycle(services.windows) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(kUntitledCaption.toString());
    setWindowIcon(AppIcon());
    setFont(DesignedFont(9));
    BuildControls();
    BuildToolbar();
    BuildMenus();
    // Comes after the controls and the toolbar are made, as the table names widgets from both.
    SetAccessibleTexts(*this, kAccessibleTexts);
    // The menu bar takes its height out of the window, so it is added to leave the client area its
    // designed height. The menus must be filled by then for the hint to be right.
    resize(Px(kClientWidth), Px(kClientHeight) + menuBar()->sizeHint().height());
    m_lifecycle.MarkLoaded();
    Form3_Load();
}

Form3::~Form3() = default;

// The controls lie on the window, and Tab walks them, in the order they are
// made: each phrase box with its button, the chord and size controls, the
// editor text last.
void Form3::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    for (int i = 0; i < kPhraseCount; ++i) {
        const PhrasePlace& place = kPhrasePlaces[static_cast<std::size_t>(i)];
        // A reference to the array's slot: assigning to it fills the member that phraseBox and
        // Command3_Click read later.
        QLineEdit*& box = m_text2[static_cast<std::size_t>(i)];
        box = new QLineEdit(client);
        box->setObjectName(Indexed(u"Text2", i));
        // A phrase may be as long as its line of the settings file; the box's own
        // limit would cut a longer one at the next save, though nobody touched it.
        box->setMaxLength(std::numeric_limits<int>::max());
        box->setGeometry(TwipsRect(place.boxLeft, place.boxTop, 645, 270));
        box->setAccessibleName(kPhraseBoxName.toString().arg(i + 1));
        box->setAccessibleDescription(kPhraseBoxDescription.toString());
        QPushButton*& button = m_command3[static_cast<std::size_t>(i)];
        button = new QPushButton(client);
        button->setObjectName(Indexed(u"Command3", i));
        button->setGeometry(TwipsRect(place.buttonLeft, place.buttonTop, 210, 255));
        button->setAccessibleName(kPhraseButtonName.toString().arg(i + 1));
        // The index is captured by value, so each button keeps the number of its own phrase box.
        connect(button, &QPushButton::clicked, this, [this, i] { Command3_Click(i); });
    }

    m_combo1 = new QComboBox(client);
    m_combo1->setObjectName(QStringLiteral("Combo1"));
    m_combo1->setGeometry(TwipsRect(8085, 255, 855, 300));
    // The entries go in at once and before the box becomes editable: one by one
    // into an editable box, each would be handed to its completer again.
    m_combo1->addItems(Texts(kChords));
    m_combo1->setEditable(true);
    // Without NoInsert, pressing Return after typing a chord would add it to the list.
    m_combo1->setInsertPolicy(QComboBox::NoInsert);
    // Adding the entries selected the first one. Clearing the selection also empties the edit
    // field, so the shown text has to be set after it.
    m_combo1->setCurrentIndex(-1);
    m_combo1->setEditText(QStringLiteral("ｺｰﾄﾞ"));
    // The box shows the chord typed or chosen; a reader names its typing part too.
    m_combo1->lineEdit()->setAccessibleName(kChordBoxName.toString());

    m_command4 = new QPushButton(client);
    m_command4->setObjectName(QStringLiteral("Command4"));
    m_command4->setGeometry(TwipsRect(8940, 285, 210, 255));
    connect(m_command4, &QPushButton::clicked, this, &Form3::Command4_Click);

    m_command2 = new QPushButton(QStringLiteral("戻る"), client);
    m_command2->setObjectName(QStringLiteral("Command2"));
    m_command2->setGeometry(TwipsRect(9315, 45, 825, 615));
    connect(m_command2, &QPushButton::clicked, this, &Form3::Command2_Click);

    m_command1 = new QPushButton(QStringLiteral("モニタ"), client);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setGeometry(TwipsRect(10170, 45, 750, 615));
    connect(m_command1, &QPushButton::clicked, this, &Form3::Command1_Click);

    m_combo2 = new QComboBox(client);
    m_combo2->setObjectName(QStringLiteral("Combo2"));
    m_combo2->setGeometry(TwipsRect(735, 0, 645, 300));
    m_combo2->addItems(Texts(kFontSizes));
    // With nothing selected the current text is empty, which Command5_Click answers with size 14.
    // FontMenu_Click shows this box and its button when asked.
    m_combo2->setCurrentIndex(-1);
    m_combo2->hide();

    m_command5 = new QPushButton(QStringLiteral("ok"), client);
    m_command5->setObjectName(QStringLiteral("Command5"));
    m_command5->setGeometry(TwipsRect(1380, 30, 330, 255));
    m_command5->hide();
    connect(m_command5, &QPushButton::clicked, this, &Form3::Command5_Click);

    m_text1 = new EditorTextBox(kMaxTypedLength, client);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setGeometry(TwipsRect(kText1Left, kText1Top, kText1Width, kText1Height));
    // Installed only once the text box exists, because a resize of the client leads to
    // Form3_Resize, which moves that box.
    client->installEventFilter(this);
    m_text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the editor for the next control instead of typing a tab character.
    m_text1->setTabChangesFocus(true);
    m_text1->setFont(DesignedFont(kDesignedEditorPoints));
    // Not QPlainTextEdit::textChanged: that also fires for input-method
    // compositions that leave the text as it was, and would mark a just-saved
    // document as changed.
    auto* watch = new TextChangeWatch(*m_text1->document(), m_text1);
    connect(watch, &TextChangeWatch::textChanged, this, &Form3::Text1_Change);

    m_document = new EditorDocument(m_services.messages, m_services.files, *m_text1, this);
    connect(m_document, &EditorDocument::captionChanged, this, &QWidget::setWindowTitle);
    // Qt stacks override cursors, so each busy(true) needs one busy(false) after it; a missing one
    // would leave the wait cursor on for the whole application.
    connect(m_document, &EditorDocument::busyChanged, this, [](bool busy) {
        if (busy) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QGuiApplication::restoreOverrideCursor();
        }
    });

    for (QPushButton* button : {m_command1, m_command2, m_command4, m_command5}) {
        button->setAutoDefault(false);
    }
    for (QPushButton* button : m_command3) {
        button->setAutoDefault(false);
    }
}

// Watches the client widget and not the window, because the client's size already has the menu bar
// taken off. The event is passed on, so the widget still handles its own resize.
bool Form3::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centralWidget() && event->type() == QEvent::Resize) {
        Form3_Resize();
    }
    return QMainWindow::eventFilter(watched, event);
}

// Works from the designed size each time, so rounding does not add up over many resizes. A client
// 100 pixels wider and 40 lower than designed gives a text box 100 wider and 40 lower, with its
// top left corner unmoved. A very small window stops at size zero instead of going negative.
void Form3::Form3_Resize() {
    const QRect designed = TwipsRect(kText1Left, kText1Top, kText1Width, kText1Height);
    const QSize grown = centralWidget()->size() - QSize(Px(kClientWidth), Px(kClientHeight));
    m_text1->setGeometry(QRect(designed.topLeft(), (designed.size() + grown).expandedTo({0, 0})));
}

void Form3::BuildToolbar() {
    // The buttons sit edge to edge from the toolbar's left, each keyed by its action.
    m_toolbar1 = new QWidget(centralWidget());
    m_toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    SetAccessibleRole(*m_toolbar1, QAccessible::ToolBar);
    const QRect area = TwipsRect(105, 300, 2505, 390);
    m_toolbar1->setGeometry(area);
    const QSize buttonSize(Px(345), Px(330));
    // Seven buttons of 345 twips take 2415 of the toolbar's 2505, so another one would not fit
    // without a wider area.
    int left = 0;
    for (const ToolbarButton& button : kToolbarButtons) {
        const QString key = QString::fromUtf16(button.key);
        auto* action =
            new QAction(ToolbarIcon(QString::fromUtf16(button.picture)), QString(), m_toolbar1);
        action->setObjectName(key);
        action->setData(key);
        action->setToolTip(QString::fromUtf16(button.tooltip));
        m_toolbar1->addAction(action);
        auto* tool = new QToolButton(m_toolbar1);
        tool->setObjectName(key);
        tool->setDefaultAction(action);
        // The button shows only its picture; a reader says what its tip says.
        tool->setAccessibleName(action->toolTip());
        tool->setAutoRaise(true);
        tool->setIconSize(QSize(16, 16));
        // A click leaves the focus where it was; the editing commands then move it to the text box
        // themselves.
        tool->setFocusPolicy(Qt::NoFocus);
        tool->setGeometry(
            QRect(QPoint(left, (area.height() - buttonSize.height()) / 2), buttonSize));
        left += buttonSize.width();
        connect(action, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
    }
}

void Form3::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ"));
    // The object names use full-width kana where the shown titles use half-width, so a lookup by
    // name must not use the title.
    file->setObjectName(QStringLiteral("ファイル"));
    QAction* saveAs = file->addAction(QStringLiteral("名前をつけて保存"));
    saveAs->setObjectName(QStringLiteral("名前をつけて保存"));
    file->addSeparator()->setObjectName(QStringLiteral("separator"));
    QAction* exit = file->addAction(QStringLiteral("終了"));
    exit->setObjectName(QStringLiteral("終了"));

    QMenu* text = menuBar()->addMenu(QStringLiteral("ﾃｷｽﾄ"));
    text->setObjectName(QStringLiteral("テキスト"));
    QAction* newDocument = text->addAction(QStringLiteral("新規作成"));
    newDocument->setObjectName(QStringLiteral("新規作成"));
    QAction* fontSize = text->addAction(QStringLiteral("フォントサイズ設定"));
    fontSize->setObjectName(QStringLiteral("フォント"));

    connect(saveAs, &QAction::triggered, this, &Form3::SaveAsMenu_Click);
    connect(exit, &QAction::triggered, this, &Form3::ExitMenu_Click);
    connect(newDocument, &QAction::triggered, this, &Form3::NewMenu_Click);
    connect(fontSize, &QAction::triggered, this, &Form3::FontMenu_Click);
}

// at() throws for an index outside the boxes, a negative one too, since the cast makes it huge.
QLineEdit* Form3::phraseBox(int index) const {
    return m_text2.at(static_cast<std::size_t>(index));
}
QPlainTextEdit* Form3::editorText() const {
    return m_text1;
}

void Form3::ShowEditor() {
    show();
    raise();
    activateWindow();
    m_text1->setFocus();
}

// The lambda's cancel flag is how Form3_Unload tells the lifecycle that the window stays.
bool Form3::Unload() {
    return m_lifecycle.Unload([this](bool& cancel) { Form3_Unload(cancel); });
}

void Form3::closeEvent(QCloseEvent* event) {
    // Ignored in every case, so Qt never closes the window by itself: Form3_Unload hides it if the
    // document agrees.
    event->ignore();
    Unload();
}

void Form3::Form3_Load() {
    m_document->Form3_Load();
    // A size of zero or less, or above 1000, leaves the designed 11.25 points in place.
    const double points = NumericValue(m_services.settings.EditorFontSize);
    if (points > 0 && points <= kLargestEditorPoints) {
        SetEditorFontSize(points);
    }
}

void Form3::Form3_Unload(bool& cancel) {
    // A Yes whose save did not happen keeps the editor open, as Cancel does.
    if (!m_document->CloseDocument()) {
        ShowEditor();
        cancel = true;
        return;
    }
    // Reached only when the document has agreed to close, so a cancelled close leaves the score
    // window alone.
    m_scoreWindow.UnloadScoreWindow();
    hide();
}

void Form3::Text1_Change() {
    m_document->Text1_Change();
}

// The editing commands focus the text box first, because the posted keys go to whichever control
// has the focus when they are processed.
void Form3::Toolbar1_ButtonClick(const QString& key) {
    if (key == u"新行") {
        m_text1->setFocus();
        // Ctrl+End goes to the end of the whole text, so the new line is added there wherever the
        // cursor was.
        SendKeys({{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Return, Qt::NoModifier}});
    } else if (key == u"貼り付け") {
        m_text1->setFocus();
        SendKeys({{Qt::Key_V, Qt::ControlModifier}});
    } else if (key == u"ｺﾋﾟｰ") {
        m_text1->setFocus();
        SendKeys({{Qt::Key_C, Qt::ControlModifier}});
    } else if (key == u"切り取り") {
        m_text1->setFocus();
        SendKeys({{Qt::Key_X, Qt::ControlModifier}});
    } else if (key == u"元に戻す") {
        m_text1->setFocus();
        SendKeys({{Qt::Key_Z, Qt::ControlModifier}});
    } else if (key == u"開く") {
        OpenDocument();
    } else if (key == u"上書き保存") {
        SaveCurrentDocument();
    }
}

void Form3::SaveAsMenu_Click() {
    SaveDocumentAs();
}
void Form3::ExitMenu_Click() {
    Unload();
}
void Form3::NewMenu_Click() {
    NewDocument();
}

void Form3::FontMenu_Click() {
    m_combo2->show();
    m_command5->show();
}

void Form3::Command5_Click() {
    // A reference into the settings: the chosen size is stored there as well as applied, and
    // Form3_Load reads it back. The box is not editable, so the text is either one of the listed
    // sizes or empty.
    QString& size = m_services.settings.EditorFontSize;
    size = m_combo2->currentText();
    if (!size.isEmpty()) {
        SetEditorFontSize(NumericValue(size));
    } else {
        size = QStringLiteral("14");
        SetEditorFontSize(14);
    }
    m_combo2->hide();
    m_command5->hide();
}

void Form3::SetEditorFontSize(double points) {
    // Starts from the current font so that only the size changes. The size must be above zero,
    // which Qt requires and the callers see to.
    QFont font = m_text1->font();
    font.setPointSizeF(points);
    m_text1->setFont(font);
}

void Form3::Command1_Click() {
    const QTextCursor cursor = m_text1->textCursor();
    // The selection goes through a fragment because QTextCursor::selectedText() separates lines
    // with U+2029, whereas toPlainText() gives ordinary line breaks in both cases.
    const QString text =
        cursor.hasSelection() ? cursor.selection().toPlainText() : m_text1->toPlainText();
    const QString playFile = AppFile(m_services.playFolder, kPlayFileName);
    const FileResult written = WriteMonitorPlayFile(text, m_services.playFolder);
    // Returns before the launch, so the player is not started on a file left from an earlier run
    // of the monitor.
    if (!written.ok()) {
        ReportFailure(QStringLiteral("演奏ファイル「%1」を書き込めませんでした。\n%2")
                          .arg(QDir::toNativeSeparators(playFile), written.error));
        return;
    }
    m_services.player.LaunchPlayer(m_services.settings.PlayerPath, playFile);
}

// Only hides the editor: unlike Unload it does not close the document, so the text is still there
// when the window is shown again.
void Form3::Command2_Click() {
    hide();
    m_scoreWindow.ShowWithMmlFocus();
    m_services.player.ClosePlayerOnce();
}

void Form3::Command3_Click(int index) {
    PasteIntoEditor(m_text2.at(static_cast<std::size_t>(index))->text());
}

void Form3::Command4_Click() {
    PasteIntoEditor(m_combo1->currentText());
}

// Pasting by Ctrl+V replaces the selection and can be undone like a paste by hand, and it passes
// through the text box's own check of pasted length. The clipboard is not restored afterwards: the
// key is handled only after this returns and still needs the text there.
void Form3::PasteIntoEditor(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    m_text1->setFocus();
    SendKeys({{Qt::Key_V, Qt::ControlModifier}});
}

void Form3::SendKeys(std::initializer_list<std::pair<int, Qt::KeyboardModifiers>> keys) {
    // The window routes a key to the control that has the focus when the key is
    // processed, as typed keys are routed; the text box itself is the fallback
    // while the window has no platform window yet.
    QObject* target = windowHandle();
    if (target == nullptr) {
        target = m_text1;
    }
    for (const auto& [key, modifiers] : keys) {
        // Return carries the character that a typed Return brings; the Ctrl shortcuts carry no
        // text.
        const QString text = key == Qt::Key_Return ? QStringLiteral("\r") : QString();
        // The event queue owns and deletes the posted events, so they must come from new. Events
        // for one target are handled in the order posted, so Ctrl+End has moved the cursor before
        // Return arrives.
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
        QCoreApplication::postEvent(target,
                                    new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
    }
}

// This and the three after it only pass the call on; the title and the wait cursor follow from the
// document's signals connected in BuildControls.
void Form3::NewDocument() {
    m_document->NewDocument();
}

void Form3::OpenDocument() {
    m_document->OpenDocument();
}

void Form3::SaveCurrentDocument() {
    m_document->SaveCurrentDocument();
}

bool Form3::SaveDocumentAs() {
    return m_document->SaveDocumentAs();
}

void Form3::ReportFailure(const QString& text) {
    m_services.messages.Show(text, MsgButtons::Ok, MsgIcon::Warning);
}

}  // namespace ob
