// What the end of a session and the next start ask of the editor.
#include "ui/text/text_window.h"

namespace ob {

bool Form3::SettleChanges() {
    return m_document->SettleChanges();
}

void Form3::ForgetChanges() {
    m_document->ForgetChanges();
}

void Form3::RestoreUnsavedText(const QString& text, const QString& documentPath,
                               const QString& caption) {
    m_document->RestoreUnsavedText(text, documentPath, caption);
}

}  // namespace ob
