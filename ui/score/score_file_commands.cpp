/*
 * Runs the open and save dialogs, reads or writes the chosen score file and reports failures in
 * message boxes. Both dialogs start from two remembered values: the folder follows each chosen
 * name, while the path changes only after a file was read or written successfully. The score
 * itself is passed through, out to the load callback or in as an argument, and is not kept here.
 */
#include "ui/score/score_file_commands.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "score/score_file.h"

namespace ob {

ScoreFileCommands::ScoreFileCommands(MessageBoxes& messages, FileDialogs& files)
    : m_messages(messages), m_files(files) {}

QString ScoreFileCommands::StartFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) {
        return documents;
    }
    return QDir::homePath();
}

FileDialogOptions ScoreFileCommands::dialogOptions() const {
    FileDialogOptions options;
    // The last file is filled in while the dialog was last left in its folder.
    if (!m_lastPath.isEmpty() && QFileInfo(m_lastPath).absolutePath() == m_lastFolder) {
        // If a file in another folder was chosen and failed to open, m_lastFolder has moved but
        // m_lastPath has not, so the old name is not offered there.
        options.initialFileName = m_lastPath;
    }
    options.filter = kScoreFileFilter.toString();
    options.confirmOverwrite = true;
    options.initialFolder = m_lastFolder.isEmpty() ? StartFolder() : m_lastFolder;
    return options;
}

void ScoreFileCommands::OpenScore(const std::function<void(const ScoreContent&)>& load) {
    const std::optional<QString> chosen = m_files.GetOpenFileName(dialogOptions());
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    OpenScoreFile(*chosen, load);
}

void ScoreFileCommands::OpenScoreFile(const QString& path,
                                      const std::function<void(const ScoreContent&)>& load) {
    // Set before reading, so the next dialog opens in this folder even when the file turns out to
    // be bad.
    m_lastFolder = QFileInfo(path).absolutePath();
    const ScoreFileReadResult read = ReadScoreFile(path);
    if (!read.ok()) {
        m_messages.Show(QStringLiteral("「%1」を開くことができません。\n%2")
                            .arg(QDir::toNativeSeparators(path), read.error),
                        MsgButtons::Ok, MsgIcon::Warning);
        return;
    }
    m_lastPath = path;
    load(read.content);
    if (!read.notice.isEmpty()) {
        m_messages.Show(read.notice, MsgButtons::Ok, MsgIcon::Exclamation);
    }
}

bool ScoreFileCommands::SaveScore(const ScoreContent& content) {
    const std::optional<QString> chosen = m_files.GetSaveFileName(dialogOptions());
    if (!chosen || chosen->isEmpty()) {
        return false;
    }
    m_lastFolder = QFileInfo(*chosen).absolutePath();
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty()) {
        // Only a name without a suffix is extended: "song" becomes "song.obscore", while
        // "song.txt" is written as typed.
        path += u'.' + kScoreFileSuffix.toString();
        // The dialog asked about the name as typed, not about this one.
        if (QFileInfo::exists(path) &&
            m_messages.Show(QStringLiteral("「%1」は既にあります。上書きしますか？")
                                .arg(QDir::toNativeSeparators(path)),
                            MsgButtons::YesNo, MsgIcon::Exclamation) != MsgAnswer::Yes) {
            return false;
        }
    }
    const FileResult written = WriteScoreFile(path, content);
    if (!written.ok()) {
        m_messages.Show(QStringLiteral("「%1」を保存できませんでした。\n%2")
                            .arg(QDir::toNativeSeparators(path), written.error),
                        MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    // Reached only after a successful write, so a declined overwrite or a failure leaves the
    // remembered name alone.
    m_lastPath = path;
    return true;
}

}  // namespace ob
