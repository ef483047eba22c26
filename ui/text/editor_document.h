#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <cstdint>

#include "kit/message_boxes.h"

namespace ob {

inline constexpr QStringView kSaveChangesQuestion = u"テキストは変更されています。保存しますか？";
inline constexpr QStringView kDocumentFilter = u"読込み可能ファイル（*.mus)(*.txt）|*.txt;*.mus";

// The editor's text as the document sees it; the text box stays in the window.
// Every change made through it raises the document's Text1_Change at once, as
// a change typed by the user does.
class DocumentText {
  public:
    virtual ~DocumentText() = default;
    virtual QString documentTextNow() const = 0;
    virtual void ClearDocumentText() = 0;
    // A whole document: the cursor at its start, nothing to undo.
    virtual void LoadDocumentText(const QString& text) = 0;
};

// The editor's one document without the window: new, open, save, save as, the
// question about changed text and the caption that names the document.
class EditorDocument final : public QObject {
    Q_OBJECT
  public:
    EditorDocument(MessageBoxes& messages, FileDialogs& files, DocumentText& text,
                   QObject* parent = nullptr);

    std::int16_t textChanged() const { return m_textChanged; }
    const QString& documentPath() const { return m_documentPath; }
    MsgAnswer saveAnswer() const { return m_saveAnswer; }
    // The name the file dialog opens with: the path last chosen in either dialog.
    const QString& dialogFileName() const { return m_dialogFileName; }
    const QString& caption() const { return m_caption; }

    // The document part of the window's start.
    void Form3_Load();
    void Text1_Change();

    // True when the text may go: it was unchanged, saved, or the answer was No.
    bool AskSaveChanges();
    void NewDocument();
    void OpenDocument();
    // 開く with `path` already chosen (a file named on the command line).
    void OpenDocumentFile(const QString& path);
    // 上書き保存: under the document's name, or through Save As without one.
    void SaveCurrentDocument();
    // Quietly false on a cancelled dialog; a failed save is reported.
    bool SaveDocumentAs();
    bool SaveDocument();
    // The closing's part: asks about changed text; false when the text is kept.
    bool CloseDocument();

    // See Form3 (the end of a session and the next start).
    bool SettleChanges();
    void ForgetChanges();
    void RestoreUnsavedText(const QString& text, const QString& documentPath,
                            const QString& caption);

  signals:
    void captionChanged(const QString& caption);
    // Around the reading of a document, which may take a second or two.
    void busyChanged(bool busy);

  private:
    // What 開く does once a file was named: reads m_dialogFileName into the text.
    void ReadDialogFile();
    void MakeUntitled();
    void ShowDocumentCaption();
    void SetCaption(const QString& caption);
    FileDialogOptions dialogOptions() const;
    void ReportFailure(const QString& text);

    MessageBoxes& m_messages;
    FileDialogs& m_files;
    DocumentText& m_text;

    std::int16_t m_textChanged = 0;
    QString m_documentPath;
    MsgAnswer m_saveAnswer = MsgAnswer::Cancel;
    QString m_dialogFileName;
    QString m_dialogFolder;
    QString m_caption;
};

}  // namespace ob
