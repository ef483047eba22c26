/*
 * Carries one text document through new, open, save and close, keeping its path, caption and
 * changed flag in step with the text box behind DocumentText. Edits reach it through Text1_Change,
 * which raises the flag, and AskSaveChanges reads that flag before a step that would drop the
 * text. Both ways of opening set m_dialogFileName and meet in ReadDialogFile; both ways of saving
 * end in SaveDocument. Clearing or loading the text raises the flag too, so a step that replaces
 * the text sets the flag after it, not before.
 */
#include "ui/text/editor_document.h"

#include <QDir>
#include <QFileInfo>

#include "ui/text/document_file.h"

namespace ob {

EditorDocument::EditorDocument(MessageBoxes& messages, FileDialogs& files, DocumentText& text,
                               QObject* parent)
    : QObject(parent),
      m_messages(messages),
      m_files(files),
      m_text(text),
      m_caption(kUntitledCaption.toString()) {}

void EditorDocument::Form3_Load() {
    m_textChanged = 0;
    // Set here and not moved by later choices, so both dialogs are given the folder that was
    // current at load time.
    m_dialogFolder = QDir::currentPath();
    m_documentPath.clear();
}

void EditorDocument::Text1_Change() {
    m_textChanged = 1;
}

bool EditorDocument::AskSaveChanges() {
    if (m_textChanged == 0) {
        return true;
    }
    m_saveAnswer = m_messages.Show(kSaveChangesQuestion.toString(), MsgButtons::YesNoCancel,
                                   MsgIcon::Exclamation);
    switch (m_saveAnswer) {
        case MsgAnswer::Cancel:
            return false;
        // A changed text is only discarded once it is safely saved.
        case MsgAnswer::Yes:
            // Goes through the dialog even when the document already has a path. A cancelled
            // dialog or a failed write returns false, which stops the caller before it touches the
            // text.
            return SaveDocumentAs();
        default:
            // No leaves m_textChanged at 1; a caller that goes on to replace the text resets it.
            return true;
    }
}

void EditorDocument::NewDocument() {
    if (!AskSaveChanges()) {
        return;
    }
    MakeUntitled();
}

void EditorDocument::MakeUntitled() {
    m_documentPath.clear();
    SetCaption(kUntitledCaption.toString());
    m_text.ClearDocumentText();
    // Has to follow ClearDocumentText, whose change notice has just set the flag to 1.
    m_textChanged = 0;
}

void EditorDocument::OpenDocument() {
    if (!AskSaveChanges()) {
        return;
    }
    // A cancelled dialog opens nothing: the text, its name, its caption and its
    // changed flag stay as they were, even after No to the question.
    const std::optional<QString> chosen = m_files.GetOpenFileName(dialogOptions());
    if (!chosen) {
        return;
    }
    m_dialogFileName = *chosen;
    m_text.ClearDocumentText();
    ReadDialogFile();
}

void EditorDocument::OpenDocumentFile(const QString& path) {
    if (!AskSaveChanges()) {
        return;
    }
    m_text.ClearDocumentText();
    m_dialogFileName = path;
    ReadDialogFile();
}

void EditorDocument::ReadDialogFile() {
    m_documentPath = m_dialogFileName;
    if (!m_documentPath.isEmpty()) {
        const QString shown = QDir::toNativeSeparators(m_documentPath);
        // The largest documents take a second or two.
        emit busyChanged(true);
        const DocumentReadResult read = ReadDocument(m_documentPath);
        if (read.status == DocumentReadStatus::Read) {
            m_text.LoadDocumentText(read.text);
        }
        // Ends the busy state before any message box below opens and waits for the user.
        emit busyChanged(false);
        switch (read.status) {
            case DocumentReadStatus::Read:
                if (read.malformed) {
                    ReportFailure(QStringLiteral("「%1」にはシフトJISとして読めないバイトがあり、"
                                                 "それらは「\uFFFD」で表示されています。\n"
                                                 "この文字が残っている間は保存できません。")
                                      .arg(shown));
                }
                // The text stays loaded under its name, with U+FFFD in place of the unreadable
                // bytes.
                break;
            case DocumentReadStatus::Missing:
                // Nothing to read: the document keeps the name, and a save creates
                // it. A name typed for a new file is no failure; something that
                // is there but is no file (a folder, a device) is worth a word.
                if (QFileInfo::exists(m_documentPath) || QFileInfo(m_documentPath).isSymLink()) {
                    ReportFailure(QStringLiteral("「%1」が見つかりません。").arg(shown));
                }
                break;
            case DocumentReadStatus::TooLarge:
                // The document must not keep the name: a save would replace the
                // file with the little the editor holds.
                ReportFailure(QStringLiteral("「%1」は大きすぎて開くことができません"
                                             "（%2 KB まで）。")
                                  .arg(shown)
                                  .arg(kMaxDocumentBytes / 1024));
                MakeUntitled();
                // Returns early because the lines after the switch would caption the document
                // again; MakeUntitled has already set caption and flag.
                return;
            case DocumentReadStatus::Unreadable:
                ReportFailure(
                    QStringLiteral("「%1」を開くことができません。\n%2").arg(shown, read.error));
                MakeUntitled();
                return;
        }
    }
    ShowDocumentCaption();
    m_textChanged = 0;
}

void EditorDocument::SaveCurrentDocument() {
    if (!m_documentPath.isEmpty()) {
        SaveDocument();
    } else {
        SaveDocumentAs();
    }
}

bool EditorDocument::SaveDocumentAs() {
    const std::optional<QString> chosen = m_files.GetSaveFileName(dialogOptions());
    if (!chosen) {
        return false;
    }
    m_dialogFileName = *chosen;
    m_documentPath = *chosen;
    return SaveDocument();
}

bool EditorDocument::SaveDocument() {
    const FileResult written = WriteDocument(m_documentPath, m_text.documentTextNow());
    if (!written.ok()) {
        ReportFailure(QStringLiteral("「%1」を保存できませんでした。\n%2")
                          .arg(QDir::toNativeSeparators(m_documentPath), written.error));
        // The flag is untouched here, so a changed text still counts as unsaved and the question
        // comes up again.
        return false;
    }
    m_textChanged = 0;
    ShowDocumentCaption();
    return true;
}

bool EditorDocument::CloseDocument() {
    if (!AskSaveChanges()) {
        return false;
    }
    m_documentPath.clear();
    return true;
}

// Unlike CloseDocument, it keeps the path and clears the flag, so after an answer of No the next
// AskSaveChanges passes without asking.
bool EditorDocument::SettleChanges() {
    if (!AskSaveChanges()) {
        return false;
    }
    m_textChanged = 0;
    return true;
}

void EditorDocument::ForgetChanges() {
    m_textChanged = 0;
}

void EditorDocument::RestoreUnsavedText(const QString& text, const QString& documentPath,
                                        const QString& caption) {
    m_text.LoadDocumentText(text);
    m_documentPath = documentPath;
    SetCaption(caption.isEmpty() ? kUntitledCaption.toString() : caption);
    // Restored text is in no file yet, so it must count as changed for the next AskSaveChanges to
    // ask about it.
    m_textChanged = 1;
}

void EditorDocument::ShowDocumentCaption() {
    if (const std::optional<QString> caption = DocumentCaption(m_documentPath)) {
        SetCaption(*caption);
    }
}

void EditorDocument::SetCaption(const QString& caption) {
    // Stored before the signal, so a slot that calls caption() already gets the new one.
    m_caption = caption;
    emit captionChanged(caption);
}

FileDialogOptions EditorDocument::dialogOptions() const {
    FileDialogOptions options;
    // Empty until a first file is chosen or opened by path; after that both dialogs propose the
    // last one, even if reading it failed.
    options.initialFileName = m_dialogFileName;
    options.filter = kDocumentFilter.toString();
    options.confirmOverwrite = true;
    options.initialFolder = m_dialogFolder;
    return options;
}

void EditorDocument::ReportFailure(const QString& text) {
    m_messages.Show(text, MsgButtons::Ok, MsgIcon::Warning);
}

}  // namespace ob
