#pragma once

#include <QString>
#include <QStringView>
#include <functional>

#include "kit/message_boxes.h"
#include "score/score_content.h"

namespace ob {

inline constexpr QStringView kScoreFileFilter = u"楽譜ファイル (*.obscore)|*.obscore";

// The score window's 楽譜を開く… and 楽譜を保存…: the dialogs, the file and what
// is said when either fails. The window decides how an opened content is shown.
class ScoreFileCommands final {
  public:
    ScoreFileCommands(MessageBoxes& messages, FileDialogs& files);

    // Asks for a file and reads it; a good one goes to `load`, a bad one is
    // reported and `load` is not called. A cancelled dialog does nothing.
    void OpenScore(const std::function<void(const ScoreContent&)>& load);
    // The same with `path` already chosen (a file named on the command line).
    void OpenScoreFile(const QString& path, const std::function<void(const ScoreContent&)>& load);
    // Asks for a name and writes `content` there; true when it was written. A
    // name without an extension gets ".obscore".
    bool SaveScore(const ScoreContent& content);

    // Where the dialogs open before any name was chosen: the user's documents
    // folder, else the home folder. Later they open where the last name was.
    static QString StartFolder();

  private:
    FileDialogOptions dialogOptions() const;

    MessageBoxes& m_messages;
    FileDialogs& m_files;
    QString m_lastPath;
    QString m_lastFolder;  // of the last name chosen, whatever came of it
};

}  // namespace ob
