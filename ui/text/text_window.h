#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "kit/form_lifecycle.h"
#include "kit/message_boxes.h"
#include "ui/app_services.h"
#include "ui/text/editor_document.h"
#include "ui/window_links.h"

class QAction;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ob {

class EditorTextBox;

// The most characters the user can type or paste into the editor text.
inline constexpr int kMaxTypedLength = 65000;

// The MML text editor: one document, phrase and chord insertion, the monitor.
class Form3 final : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr int kPhraseCount = 10;

    // Loads the window hidden; its start runs here.
    Form3(AppServices& services, ScoreWindowLink& scoreWindow, QWidget* parent = nullptr);
    ~Form3() override;

    QLineEdit* phraseBox(int index) const;
    QPlainTextEdit* editorText() const;

    // Shows the window as an ordinary window and gives the editor text the focus.
    void ShowEditor();
    // Runs the closing; returns true when the window was unloaded.
    bool Unload();
    bool isLoaded() const { return m_lifecycle.isLoaded(); }
    bool isUnloading() const { return m_lifecycle.isUnloading(); }

    // The document's state.
    EditorDocument& document() { return *m_document; }
    std::int16_t textChanged() const { return m_document->textChanged(); }
    QString documentPath() const { return m_document->documentPath(); }
    MsgAnswer saveAnswer() const { return m_document->saveAnswer(); }
    // The name the file dialog opens with: the path last chosen in either dialog.
    QString dialogFileName() const { return m_document->dialogFileName(); }

    // The toolbar's dispatch on a button's key; an unknown key does nothing.
    void Toolbar1_ButtonClick(const QString& key);

    // The end of a session and the next start (text_window_session.cpp).
    // Asks the save-changes question of a changed text; false when the user keeps
    // the text (Cancel, or a Yes whose save did not happen). Otherwise the text
    // counts as unchanged afterwards, so the closing asks nothing more.
    bool SettleChanges();
    // The changed text is kept elsewhere: the closing asks nothing about it.
    void ForgetChanges();
    // Puts a text kept from an earlier run back as a changed text under its name.
    void RestoreUnsavedText(const QString& text, const QString& documentPath,
                            const QString& caption);

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Watches the client area's size for the editor text.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void BuildToolbar();
    void BuildMenus();

    void Form3_Load();
    void Form3_Unload(bool& cancel);
    void Form3_Resize();
    void Text1_Change();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click(int index);
    void Command4_Click();
    void Command5_Click();
    void SaveAsMenu_Click();
    void ExitMenu_Click();
    void NewMenu_Click();
    void FontMenu_Click();

    void NewDocument();
    void OpenDocument();
    void SaveCurrentDocument();
    bool SaveDocumentAs();
    void ReportFailure(const QString& text);

    void PasteIntoEditor(const QString& text);
    // Posts key press and release pairs to the control that has the focus.
    void SendKeys(std::initializer_list<std::pair<int, Qt::KeyboardModifiers>> keys);
    void SetEditorFontSize(double points);

    AppServices& m_services;
    ScoreWindowLink& m_scoreWindow;
    FormLifecycle m_lifecycle;

    EditorTextBox* m_text1 = nullptr;
    // Made with the text box it reads and writes.
    EditorDocument* m_document = nullptr;
    std::array<QLineEdit*, kPhraseCount> m_text2{};
    std::array<QPushButton*, kPhraseCount> m_command3{};
    QWidget* m_toolbar1 = nullptr;
    QComboBox* m_combo1 = nullptr;
    QComboBox* m_combo2 = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command2 = nullptr;
    QPushButton* m_command4 = nullptr;
    QPushButton* m_command5 = nullptr;
};

}  // namespace ob
