// What the end of a session and the next start ask of the editor.
#include "ui/text/document_file.h"
#include "ui/text/editor_text_box.h"
#include "ui/text/text_window.h"

namespace ob {

bool Form3::SettleChanges() {
    if (!AskSaveChanges()) {
        return false;
    }
    m_textChanged = 0;
    return true;
}

void Form3::ForgetChanges() {
    m_textChanged = 0;
}

void Form3::RestoreUnsavedText(const QString& text, const QString& documentPath,
                               const QString& caption) {
    m_text1->LoadText(text);
    m_documentPath = documentPath;
    setWindowTitle(caption.isEmpty() ? kUntitledCaption.toString() : caption);
    m_textChanged = 1;
}

}  // namespace ob
