/*
 * Builds the score editor's main window and joins its controls to the ScoreEditor that holds the
 * note entry rules. Input arrives as Qt signals in thin handlers that pass it to m_editor; the
 * editor answers with its own signals, which ShowEditorChanges connects back to the staff, the
 * labels and the boxes. Loading and unloading can repeat on one object: the widgets are built
 * once, while Form1_Load and Form1_Unload run for each load and stop. The widgets and their
 * connections must exist before the first load, because the settings are put in through them. The
 * stop settles the score first, then writes the settings, then takes down the other windows and
 * the player.
 */
#include "ui/score/score_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStringList>

#include "assets/app_icon.h"
#include "kit/accessibility.h"
#include "kit/designed_font.h"
#include "kit/twips.h"
#include "playback/player.h"
#include "score/score_file.h"
#include "settings/player_dialog.h"
#include "ui/score/form_surface.h"
#include "ui/score/picture_cache.h"
#include "ui/score/staff_view.h"
#include "ui/score/undo_keys.h"
#include "ui/score/wrapping_button.h"
#include "ui/text/text_window.h"

namespace ob {
namespace {

constexpr QStringView kCaption = u"Orfaビギナー Ver.2.0";

// What a screen reader says for the controls whose own text says nothing or
// too little: picture and caption-less buttons, the mark options whose signs
// are labels beside them, the boxes and the scroll bar.
constexpr AccessibleText kAccessibleTexts[] = {
    {u"Text1", u"MMLテキスト", u"「変換/モニタ」で楽譜から作られるMML"},
    {u"Option2", u"シャープ ♯", u"楽譜に♯を置く"},
    {u"Option3", u"フラット ♭", u"楽譜に♭を置く"},
    {u"Option4", u"ナチュラル ﾅﾁｭ", u"楽譜にナチュラルを置く"},
    {u"Command4", u"モニタ楽器の切り替え", u"モニタの楽器と打楽器を切り替える"},
    {u"Text2", u"P（テンポ）", u"1分間に打つ4分音符の数"},
    {u"Command3", u"音部記号の切り替え", u"ト音記号とヘ音記号を切り替える"},
    {u"Command1", u"変換/モニタ", u"楽譜をMMLに変換して演奏する"},
    {u"HScroll1", u"音の長さ", u"音符と休符の長さを一つずつ変える"},
};
constexpr QStringView kLengthOptionDescription = u"置く音符と休符の長さ";

// The sizes are in twips, 15 to a designed pixel, so the client area is 702 by 297 pixels. A
// control placed lower than 4455 lies outside the visible area.
constexpr int kClientWidth = 10530;
constexpr int kClientHeight = 4455;
constexpr int kScrollMaximum = 200;

// Controls keep their own mouse input: a release on one never reaches the
// window's background handler.
template <typename W>
W* Place(W* widget, const char* name, QRect rect) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(rect);
    widget->setAttribute(Qt::WA_NoMousePropagation);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, QRect rect, QStringView text) {
    auto* label = Place(new QLabel(text.toString(), parent), name, rect);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

// The members are initialised in the order the header declares them, whatever the order here.
// m_notePreview takes m_editor, so the editor must stay declared before it.
Form1::Form1(AppServices& services, QWidget* parent)
    : QMainWindow(parent),
      m_services(services),
      m_lifecycle(services.windows),
      m_editor(services.messages, services.player, services.settings, services.playFolder),
      m_scoreFiles(services.messages, services.files),
      m_notePreview(m_editor, services.notePreview),
      m_pictures(std::make_unique<PictureCache>(services.appFolder)) {
    // The order matters: Form1_Load ends up in setPBoxText and the other SettingsHost calls, which
    // use the widgets made here. BuildWindow in turn needs m_pictures, which the initialisers have
    // already filled.
    BuildWindow();
    m_lifecycle.MarkLoaded();
    Form1_Load();
}

// The focus moves while the children are destroyed; the window is no longer
// a Form1 by then.
Form1::~Form1() {
    // Having this window as its context is not enough to end the connection in time: QObject's
    // destructor would drop it only after QWidget's has deleted the children, and the handler
    // walks over the option buttons.
    disconnect(m_focusWatch);
}

void Form1::BuildWindow() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kCaption.toString());
    // A fixed single border with the system menu and the close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(AppIcon());
    // The window's own font, which every element without a font of its own
    // uses: the designed face at the system's usual 9 points.
    setFont(DesignedFont(9));

    m_surface = new FormSurface(
        *m_pictures, [this](int button) { Form1_MouseUp(button); }, this);
    m_surface->setObjectName(QStringLiteral("Form1Client"));
    m_surface->setFixedSize(Px(kClientWidth), Px(kClientHeight));
    setCentralWidget(m_surface);
    // The window takes its size from its content, so the fixed client size holds and the menu
    // bar's height is added to it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    QWidget* const client = m_surface;

    // Created first, so every control and label lies above it.
    m_staff = new StaffView(m_editor, *m_pictures, client);
    m_staff->setObjectName(QStringLiteral("Staff"));
    m_staff->setGeometry(StaffView::DesignedGeometry());
    connect(m_staff, &StaffView::cellReleased, this, &Form1::Image1_MouseUp);
    connect(m_staff, &StaffView::keySignatureClicked, this, &Form1::Image9_Click);
    connect(m_staff, &StaffView::previousNoteClicked, this, &Form1::Image10_Click);
    // The surface's callback above leads to the same handler, so a release on empty background
    // does the same whether it falls on the staff or beside it.
    connect(m_staff, &StaffView::backgroundReleased, this, &Form1::Form1_MouseUp);
    m_staff->setToolTip(QStringLiteral(
        "クリックか Ctrl+E でキーボード入力：矢印で移動、Home/End で最初/最後の列、"
        "Enter か Space で音符（左クリックと同じ）、Shift+Enter で休符、Delete で消去、"
        "Esc で元の場所へ"));
    // From anywhere in the window, whichever control has the focus.
    m_mstaff = new QAction(QStringLiteral("五線に入力"), this);
    m_mstaff->setObjectName(QStringLiteral("Mstaff"));
    m_mstaff->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_mstaff->setShortcutContext(Qt::WindowShortcut);
    // The action is in no menu, and its shortcut works only once the action belongs to a widget.
    addAction(m_mstaff);
    connect(m_mstaff, &QAction::triggered, this, &Form1::Mstaff_Click);

    m_text1 = Place(new QPlainTextEdit(client), "Text1", TwipsRect(30, 2970, 10455, 1455));
    m_text1->setFont(DesignedFont(9.75));
    m_text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without this, Tab would be typed into the box and the tab order would end here.
    m_text1->setTabChangesFocus(true);

    const auto& lengths = NoteLengthTable();
    for (int k = 0; k < kLengthOptions; ++k) {
        // Two options share each column, the even one above the odd one. For k = 5 the column is 5
        // / 2 = 2, so the left edge is 1845 + 1200 = 3045, the top 435 and the width 465; from k =
        // 8 on the options are 615 wide. The loop also reads lengths[k], so the table needs at
        // least kLengthOptions entries.
        const QRect rect =
            TwipsRect(1845 + 600 * (k / 2), k % 2 == 0 ? 210 : 435, k <= 7 ? 465 : 615, 195);
        auto* option = Place(new QRadioButton(lengths[k].text, client), "Option1", rect);
        // Place gave each option the same name; the index makes it unique, as in "Option1(5)".
        option->setObjectName(QStringLiteral("Option1(%1)").arg(k));
        option->setFont(DesignedFont(9.75));
        option->setAccessibleDescription(kLengthOptionDescription.toString());
        // The toggled signal also comes when code selects the option, so a choice made by the
        // editor runs the same handler as a click. A change of selection fires it twice, for the
        // option that goes off and the one that comes on, and only the latter is passed on.
        connect(option, &QRadioButton::toggled, this, [this, k](bool checked) {
            UpdateOptionTabStops();
            if (checked) {
                Option1_Click(k);
            }
        });
        m_option1[k] = option;
    }

    m_label1 = MakeLabel(client, "Label1", TwipsRect(1470, 210, 360, 390), {});
    m_label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_label1->setFont(DesignedFont(12));
    m_label2 = MakeLabel(client, "Label2", TwipsRect(6060, 105, 225, 225), u"♯");
    m_label2->setFont(DesignedFont(11.25));
    m_label3 = MakeLabel(client, "Label3", TwipsRect(6405, 105, 225, 225), u"♭");
    m_label3->setFont(DesignedFont(11.25));
    m_label6 = MakeLabel(client, "Label6", TwipsRect(6690, 150, 435, 180), u"ﾅﾁｭ");
    m_label4 = MakeLabel(client, "Label4", TwipsRect(735, 105, 675, 225), kNormalInstrument);
    m_label5 = MakeLabel(client, "Label5", TwipsRect(660, 390, 210, 255), u"P");

    m_option2 = Place(new QRadioButton(client), "Option2", TwipsRect(6060, 420, 330, 225));
    m_option3 = Place(new QRadioButton(client), "Option3", TwipsRect(6375, 420, 330, 225));
    // Its caption is cut off by its own width, so only the circle shows.
    m_option4 = Place(new QRadioButton(QStringLiteral("Option4"), client), "Option4",
                      TwipsRect(6720, 420, 225, 225));
    // The marks have the same parent as the length options, and Qt keeps radio buttons under one
    // parent exclusive. All 17 therefore form one group: choosing a mark clears the chosen length
    // and the other way round. Giving the marks a parent of their own would break this.
    for (QRadioButton* mark : {m_option2, m_option3, m_option4}) {
        connect(mark, &QRadioButton::toggled, this, [this, mark](bool checked) {
            UpdateOptionTabStops();
            if (checked) {
                MarkOption_Click(mark);
            }
        });
    }

    m_command4 = Place(new QPushButton(client), "Command4", TwipsRect(420, 90, 225, 225));
    m_text2 = Place(new QLineEdit(client), "Text2", TwipsRect(810, 330, 360, 270));
    // Three digits must fit the designed 24 pixels; Qt's own inner margin
    // would scroll the first one out of sight.
    m_text2->setTextMargins(-1, 0, -3, 0);
    m_command3 = Place(new QPushButton(client), "Command3", TwipsRect(135, 630, 240, 240));
    m_command2 = Place(new QPushButton(QStringLiteral("ｸﾘｱ"), client), "Command2",
                       TwipsRect(7245, 0, 600, 690));
    m_command6 = Place(new QPushButton(QStringLiteral("ｺﾋﾟｰ"), client), "Command6",
                       TwipsRect(7875, 0, 600, 690));
    m_command5 = Place(new QPushButton(QStringLiteral("編集"), client), "Command5",
                       TwipsRect(8505, 0, 600, 690));
    m_command1 = Place(new WrappingButton(QStringLiteral("　変換/　　モニタ"), client), "Command1",
                       TwipsRect(9240, 0, 915, 690));
    m_command1->setFont(DesignedFont(8.25));
    for (QPushButton* button :
         {m_command1, m_command2, m_command3, m_command4, m_command5, m_command6}) {
        button->setAutoDefault(false);
    }

    // Below the client area's bottom edge: never seen, reached only by Tab.
    m_hscroll1 =
        Place(new QScrollBar(Qt::Horizontal, client), "HScroll1", TwipsRect(105, 5565, 1065, 225));
    m_hscroll1->setRange(0, kScrollMaximum);
    m_hscroll1->setSingleStep(1);
    // Page Up and Page Down then move the bar by one as the arrows do, instead of Qt's default
    // jump of ten.
    m_hscroll1->setPageStep(1);
    m_hscroll1->setFocusPolicy(Qt::TabFocus);
    // Qt's scroll bars invert their keys; the right arrow must move the bar right.
    m_hscroll1->setInvertedControls(false);

    // These are connected after the controls have their ranges and first texts, so building them
    // runs no handler. Later changes made by code do run them: text the settings put into Text2
    // reaches the editor through Text2_Change.
    connect(m_hscroll1, &QScrollBar::valueChanged, this, &Form1::HScroll1_Change);
    connect(m_text1, &QPlainTextEdit::textChanged, this, &Form1::Text1_Change);
    connect(m_text2, &QLineEdit::textChanged, this, &Form1::Text2_Change);
    connect(m_command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(m_command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(m_command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(m_command4, &QPushButton::clicked, this, &Form1::Command4_Click);
    connect(m_command5, &QPushButton::clicked, this, &Form1::Command5_Click);
    connect(m_command6, &QPushButton::clicked, this, &Form1::Command6_Click);

    // The boxes' own typing is undone first; then the keys reach the grid's steps.
    auto* typingFirst = new OwnTypingFirst(this);
    typingFirst->Watch(m_text1);
    typingFirst->Watch(m_text2);

    // The names in the table are the object names given by Place, so this has to follow the
    // creation of the controls it lists.
    SetAccessibleTexts(*this, kAccessibleTexts);
    // Has to be done before Form1_Load, or whatever the editor announces during its start would
    // not show on the controls.
    ShowEditorChanges();
    BuildMenu();
    SetTabOrder();
    UpdateOptionTabStops();
    // Qt gives a radio button that takes the focus the group's tab stop; the
    // selected option keeps it here.
    m_focusWatch =
        connect(qApp, &QApplication::focusChanged, this, [this] { UpdateOptionTabStops(); });
    m_text1->setFocus();
}

// What the editor's rules change, shown on the elements; the changes made to a
// control come back through its own handler at once.
void Form1::ShowEditorChanges() {
    ScoreEditor* editor = &m_editor;
    connect(editor, &ScoreEditor::cellChanged, m_staff, &StaffView::CellChanged);
    connect(editor, &ScoreEditor::keySignatureChanged, m_staff, &StaffView::KeySignatureChanged);
    connect(editor, &ScoreEditor::previousNoteChanged, m_staff, &StaffView::PreviousNoteChanged);
    connect(editor, &ScoreEditor::clefChanged, m_staff, &StaffView::ClefChanged);
    connect(editor, &ScoreEditor::lengthPictureShown, m_surface, &FormSurface::SetLengthPicture);
    // Checking the option runs Option1_Click, which calls the editor again. The circle ends there,
    // since setChecked on an option already checked emits nothing. A k outside 0 to 13 makes at()
    // throw.
    connect(editor, &ScoreEditor::lengthOptionSelected, this,
            [this](int k) { m_option1.at(k)->setChecked(true); });
    connect(editor, &ScoreEditor::scrollValueSet, m_hscroll1, &QScrollBar::setValue);
    connect(editor, &ScoreEditor::noteIndicatorChanged, m_label1, &QLabel::setText);
    connect(editor, &ScoreEditor::instrumentChanged, m_label4, &QLabel::setText);
    connect(editor, &ScoreEditor::mmlTextChanged, this, [this](const QString& text) {
        // Either call also drops the box's own undo history, so after the editor replaces the text
        // no earlier typing is left for the undo key to bring back, and the key can go on to the
        // grid's steps.
        if (text.isEmpty()) {
            m_text1->clear();
        } else {
            m_text1->setPlainText(text);
        }
    });
    connect(editor, &ScoreEditor::pBoxTextSet, m_text2, &QLineEdit::setText);
}

void Form1::BuildMenu() {
    m_mmeni = menuBar()->addMenu(QStringLiteral("メニュー"));
    m_mmeni->setObjectName(QStringLiteral("Mmeni"));
    m_mset = m_mmeni->addMenu(QStringLiteral("設定"));
    m_mset->setObjectName(QStringLiteral("Mset"));
    m_morfa = m_mset->addAction(QStringLiteral("Orfa本体設定"));
    m_morfa->setObjectName(QStringLiteral("Morfa"));
    m_mpreview = m_mset->addAction(QStringLiteral("音符を置いたときに音を出す"));
    m_mpreview->setObjectName(QStringLiteral("Mpreview"));
    m_mpreview->setCheckable(true);
    // The handler listens to triggered, which setChecked does not emit, so showing the initial
    // state does not call SetEnabled.
    m_mpreview->setChecked(m_notePreview.isEnabled());
    m_mopen = m_mmeni->addAction(QStringLiteral("楽譜を開く…"));
    m_mopen->setObjectName(QStringLiteral("Mopen"));
    m_msave = m_mmeni->addAction(QStringLiteral("楽譜を保存…"));
    m_msave->setObjectName(QStringLiteral("Msave"));
    QAction* separator = m_mmeni->addSeparator();
    separator->setObjectName(QStringLiteral("separator"));
    m_mundo = m_mmeni->addAction(QStringLiteral("元に戻す"));
    m_mundo->setObjectName(QStringLiteral("Mundo"));
    m_mundo->setShortcuts(UndoKeys());
    m_mredo = m_mmeni->addAction(QStringLiteral("やり直す"));
    m_mredo->setObjectName(QStringLiteral("Mredo"));
    m_mredo->setShortcuts(RedoKeys());
    QAction* stepsSeparator = m_mmeni->addSeparator();
    stepsSeparator->setObjectName(QStringLiteral("separator2"));
    QUndoStack& steps = m_editor.steps();
    // The stack's signals report changes only, so the state at this moment has to be set by hand.
    m_mundo->setEnabled(steps.canUndo());
    m_mredo->setEnabled(steps.canRedo());
    connect(&steps, &QUndoStack::canUndoChanged, m_mundo, &QAction::setEnabled);
    connect(&steps, &QUndoStack::canRedoChanged, m_mredo, &QAction::setEnabled);
    // The captions stay as they are; the step's name shows as the tip.
    connect(&steps, &QUndoStack::undoTextChanged, m_mundo, &QAction::setToolTip);
    connect(&steps, &QUndoStack::redoTextChanged, m_mredo, &QAction::setToolTip);
    connect(m_mundo, &QAction::triggered, this, &Form1::Mundo_Click);
    connect(m_mredo, &QAction::triggered, this, &Form1::Mredo_Click);
    m_mend = m_mmeni->addAction(QStringLiteral("終了"));
    m_mend->setObjectName(QStringLiteral("Mend"));
    connect(m_morfa, &QAction::triggered, this, &Form1::Morfa_Click);
    connect(m_mpreview, &QAction::triggered, this, &Form1::Mpreview_Click);
    connect(m_mopen, &QAction::triggered, this, &Form1::Mopen_Click);
    connect(m_msave, &QAction::triggered, this, &Form1::Msave_Click);
    connect(m_mend, &QAction::triggered, this, &Form1::Mend_Click);
}

void Form1::SetTabOrder() {
    QList<QWidget*> order{m_text1};
    for (QRadioButton* option : m_option1) {
        order.append(option);
    }
    order << m_command1 << m_command2 << m_command3 << m_hscroll1 << m_option2 << m_option3
          << m_text2 << m_command4 << m_command5 << m_command6 << m_option4;
    // setTabOrder puts its second widget right after its first, so the chain is built from front
    // to back, one neighbouring pair at a time: 26 widgets take 25 calls. The staff is not in the
    // list; Mstaff_Click gives it the focus.
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
}

// Tab enters the option group at its selected option only.
void Form1::UpdateOptionTabStops() {
    auto apply = [](QRadioButton* option) {
        // The members start as null, so this can run while the window is still partly built. When
        // no option is checked, all of them get ClickFocus and Tab passes over the whole group.
        if (option) {
            option->setFocusPolicy(option->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        }
    };
    for (QRadioButton* option : m_option1) {
        apply(option);
    }
    apply(m_option2);
    apply(m_option3);
    apply(m_option4);
}

// Makes the text window on first use and keeps the object until this window is destroyed, even
// after it was unloaded. Code that must not create it asks textWindowIfLoaded, which gives null
// both for a window never made and for one that is unloaded.
Form3& Form1::textWindow() {
    if (!m_form3) {
        m_form3 = std::make_unique<Form3>(m_services, *this);
    }
    return *m_form3;
}

Form3* Form1::textWindowIfLoaded() const {
    return m_form3 && m_form3->isLoaded() ? m_form3.get() : nullptr;
}

Form2* Form1::playerDialogIfLoaded() const {
    return m_form2 && m_form2->isLoaded() ? m_form2.get() : nullptr;
}

bool Form1::Unload() {
    return m_lifecycle.Unload([this](bool& cancel) { Form1_Unload(cancel); });
}

// The flag is up only while Unload runs. Form1_Unload reads it to skip the save question and to
// log problems instead of showing them; once it is down again, a later ordinary stop asks as
// usual.
bool Form1::EndSession() {
    m_endingSession = true;
    const bool unloaded = Unload();
    m_endingSession = false;
    return unloaded;
}

QString Form1::pValue() const {
    return m_editor.grid().PValue;
}
// Changes the grid's value and leaves the box alone. setPBoxText goes the other way: it changes
// the box, whose textChanged signal then hands the text to the editor.
void Form1::setPValue(const QString& value) {
    m_editor.grid().PValue = value;
}
void Form1::setPBoxText(const QString& text) {
    m_text2->setText(text);
}
// Reading never creates the text window: without one the phrase is empty. Writing a phrase, below,
// does create it.
QString Form1::phraseBoxText(int index) const {
    return m_form3 ? m_form3->phraseBox(index)->text() : QString();
}
void Form1::setPhraseBoxText(int index, const QString& text) {
    textWindow().phraseBox(index)->setText(text);
}

void Form1::ShowWithMmlFocus() {
    // The editor outlives this window when its save question was cancelled
    // during our stop; showing the window then loads it afresh, start and all.
    if (!m_lifecycle.isLoaded()) {
        LoadAgain();
    }
    show();
    // show() does nothing for a window that is already visible but covered, so it is also raised
    // and activated.
    raise();
    activateWindow();
    m_text1->setFocus();
}

void Form1::HideScoreWindow() {
    hide();
}
bool Form1::UnloadScoreWindow() {
    return Unload();
}

void Form1::closeEvent(QCloseEvent* event) {
    // An accepted close would let Qt hide the window at once. Ignoring it leaves the decision to
    // Form1_Unload, which hides the window itself at its end, or keeps it when the user cancels.
    event->ignore();
    Unload();
}

void Form1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The focus goes to the MML box only on the first show after a load. Later shows leave it
    // where it was; LoadAgain lowers the flag so that a fresh load counts as new.
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_text1->setFocus();
    }
}

// Starts the same window object again: the widgets, menu and connections stay, and only the
// content and state are renewed. Clearing the boxes can run their change handlers, which then work
// on the editor already reset, before Form1_Load fills everything in again.
void Form1::LoadAgain() {
    m_editor.Reset();
    m_text1->clear();
    m_text2->clear();
    m_shownOnce = false;
    m_lifecycle.MarkLoaded();
    Form1_Load();
}

void Form1::Form1_Load() {
    m_editor.Form1_Load();
    LoadSettings(m_services.settings, *this, m_services.settingsFolder,
                 m_services.bundledPlayerPath);
    // Comes last so that nothing put in by the editor's start or by the settings counts as an
    // unsaved change; otherwise closing an untouched window could ask to save.
    m_editor.MarkContentKept();
}

bool Form1::SettleScore() {
    if (!m_editor.isContentChanged()) {
        return true;
    }
    switch (m_services.messages.Show(kUnsavedScoreQuestion.toString(), MsgButtons::YesNoCancel,
                                     MsgIcon::Exclamation)) {
        case MsgAnswer::Yes:
            return SaveScore();
        case MsgAnswer::No:
            return true;
        // Any answer other than yes or no keeps the score, so a dismissed question can never lose
        // it.
        default:
            return false;
    }
}

void Form1::Form1_Unload(bool& cancel) {
    // Nobody answers at the end of a session: the session's end keeps the grid itself.
    if (!m_endingSession && !SettleScore()) {
        // The return below leaves everything as it was: no settings are written, and the player
        // dialog, the text window and the player stay up.
        cancel = true;
        // Reached from the editor's stop, this window may be hidden: the grid kept
        // on the screen must be in view.
        show();
        raise();
        activateWindow();
        return;
    }
    // SaveSettings reads the P value and the phrases back through this object, so it runs before
    // the text window is unloaded.
    const SettingsSaveResult saved =
        SaveSettings(m_services.settings, *this, m_services.settingsFolder);
    // A failed write is reported but does not stop the unload; the window goes down all the same.
    if (!saved.ok() && m_endingSession) {
        qWarning("begin.ini: %s", qPrintable(saved.error));
    } else if (!saved.ok()) {
        m_services.messages.Show(
            QStringLiteral("設定ファイル（begin.ini）を保存できませんでした。\n") + saved.error,
            MsgButtons::Ok, MsgIcon::Exclamation);
    }
    // Checked apart from the error, so one stop can report both, one message after the other.
    if (!saved.overwritten.isEmpty() && m_endingSession) {
        qWarning("begin.ini: %s", qPrintable(saved.overwritten));
    } else if (!saved.overwritten.isEmpty()) {
        m_services.messages.Show(saved.overwritten, MsgButtons::Ok, MsgIcon::Exclamation);
    }
    if (Form2* dialog = playerDialogIfLoaded()) {
        dialog->Unload();
    }
    if (Form3* editor = textWindowIfLoaded()) {
        editor->Unload();
    }
    m_services.player.ClosePlayerOnce();
    hide();
}

void Form1::Image1_MouseUp(int index, int button) {
    m_editor.Image1_MouseUp(index, button);
}

void Form1::Option1_Click(int index) {
    m_editor.Option1_Click(index);
}

// Only the three marks are connected to this, so the last branch stands for m_option4.
void Form1::MarkOption_Click(QRadioButton* option) {
    if (option == m_option2) {
        m_editor.Option2_Click();
    } else if (option == m_option3) {
        m_editor.Option3_Click();
    } else {
        m_editor.Option4_Click();
    }
}

void Form1::HScroll1_Change() {
    m_editor.HScroll1_Change(m_hscroll1->value());
}

void Form1::Form1_MouseUp(int button) {
    m_editor.Form1_MouseUp(button);
}

void Form1::Image9_Click(int index) {
    m_editor.Image9_Click(index);
}

void Form1::Image10_Click(int index) {
    m_editor.Image10_Click(index);
}

void Form1::Command1_Click() {
    m_editor.Command1_Click();
}

void Form1::Command2_Click() {
    m_editor.Command2_Click();
}

void Form1::Command3_Click() {
    m_editor.Command3_Click();
}

void Form1::Command4_Click() {
    m_editor.Command4_Click();
}

void Form1::Command5_Click() {
    HideScoreWindow();
    textWindow().ShowEditor();
    m_services.player.ClosePlayerOnce();
}

void Form1::Command6_Click() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // What is copied is the box's present text, including anything typed into it, and not a new
    // conversion of the staff. With an empty box the former clipboard content is still gone.
    clipboard->clear();
    clipboard->setText(m_text1->toPlainText());
}

void Form1::Text1_Change() {
    m_editor.Text1_Change(m_text1->toPlainText());
}

void Form1::Text2_Change() {
    m_editor.Text2_Change(m_text2->text());
}

void Form1::Morfa_Click() {
    // An unloaded dialog is not used again: a new Form2 takes its place. One that is still loaded
    // is just shown again, with the state it has.
    if (!playerDialogIfLoaded()) {
        m_form2 = std::make_unique<Form2>(m_services.settings, m_services.windows);
    }
    m_form2->ShowDialog();
}

void Form1::Mopen_Click() {
    m_scoreFiles.OpenScore([this](const ScoreContent& content) { LoadScore(content); });
}

void Form1::OpenFiles(const QStringList& paths) {
    for (const QString& given : paths) {
        // A relative path is resolved against the current directory. The suffix is what follows
        // the last dot, and its case does not matter: "a.b.MUS" gives "MUS" and counts as a
        // document. A name without a dot gives an empty suffix and gets the message about file
        // kinds, whether or not the file exists.
        const QFileInfo file(given);
        const QString path = file.absoluteFilePath();
        const QString suffix = file.suffix();
        const QString shown = QDir::toNativeSeparators(path);
        if (suffix.compare(kScoreFileSuffix, Qt::CaseInsensitive) == 0) {
            m_scoreFiles.OpenScoreFile(path,
                                       [this](const ScoreContent& content) { LoadScore(content); });
        } else if (suffix.compare(u"mus", Qt::CaseInsensitive) != 0 &&
                   suffix.compare(u"txt", Qt::CaseInsensitive) != 0) {
            m_services.messages.Show(
                QStringLiteral("「%1」を開くことができません。\n"
                               "開けるのは楽譜ファイル（.obscore）と、"
                               "エディタで編集するテキスト（.mus、.txt）です。")
                    .arg(shown),
                MsgButtons::Ok, MsgIcon::Warning);
        } else if (!file.exists()) {
            // The editor's 開く takes a new name as a file to be made; a name given
            // to the command is one the user expects to be there.
            m_services.messages.Show(QStringLiteral("「%1」が見つかりません。").arg(shown),
                                     MsgButtons::Ok, MsgIcon::Warning);
        } else {
            Form3& editor = textWindow();
            editor.document().OpenDocumentFile(path);
            // Whether the document was opened is judged by the path the editor holds afterwards.
            // If it holds another one, the score window stays in view and the loop goes on to the
            // next file.
            if (editor.documentPath() == path) {
                HideScoreWindow();
                editor.ShowEditor();
            }
        }
    }
}

void Form1::Msave_Click() {
    SaveScore();
}

bool Form1::SaveScore() {
    if (!m_scoreFiles.SaveScore(m_editor.content())) {
        return false;
    }
    // Reached only after a successful write. Marking the content earlier would let a cancelled or
    // failed save pass as kept, and the next stop would not ask.
    m_editor.MarkContentKept();
    return true;
}

void Form1::LoadScore(const ScoreContent& content) {
    m_editor.LoadContent(content);
    // Follows LoadContent because loading is itself a change of the content. RestoreUnsavedScore
    // makes the same load without this mark, which is the whole difference between the two.
    m_editor.MarkContentKept();
}

void Form1::RestoreUnsavedScore(const ScoreContent& content) {
    m_editor.LoadContent(content);
}

void Form1::Mpreview_Click(bool checked) {
    // SetEnabled gives back a text only when there is something to report; an empty optional means
    // there is nothing to show.
    if (const std::optional<QString> problem = m_notePreview.SetEnabled(checked)) {
        m_services.messages.Show(*problem, MsgButtons::Ok, MsgIcon::Exclamation);
    }
}

void Form1::Mend_Click() {
    Unload();
}

void Form1::Mstaff_Click() {
    m_staff->setFocus(Qt::ShortcutFocusReason);
}

void Form1::Mundo_Click() {
    // Nothing is redrawn here: the step announces each changed element through the editor's
    // signals, and the connections made in ShowEditorChanges and BuildMenu update the window and
    // the menu items.
    m_editor.steps().undo();
}

void Form1::Mredo_Click() {
    m_editor.steps().redo();
}

}  // namespace ob
