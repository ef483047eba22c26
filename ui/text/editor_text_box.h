#pragma once

#include <QPlainTextEdit>

#include "ui/text/editor_document.h"

class QInputMethodEvent;
class QKeyEvent;
class QMimeData;

namespace ob {

// The editor's text box: a plain text edit that takes typed and pasted text only
// up to a length. Text set by code is never cut.
class EditorTextBox final : public QPlainTextEdit, public DocumentText {
    Q_OBJECT
  public:
    explicit EditorTextBox(int maxTypedLength, QWidget* parent = nullptr);

    // The length of the text, each line break counted as one character.
    int textLength() const;
    // Puts a whole document into the box: the cursor at its start, nothing to undo.
    void LoadText(const QString& text);

    // DocumentText
    QString documentTextNow() const override { return toPlainText(); }
    void ClearDocumentText() override { clear(); }
    void LoadDocumentText(const QString& text) override { LoadText(text); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

  private:
    // How many characters can still be added in place of the selection.
    int room() const;

    int m_maxTypedLength;
};

}  // namespace ob
