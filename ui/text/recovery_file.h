#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

#include "common/file_lock.h"
#include "ui/text/document_file.h"

namespace ob {

// The editor's changed text kept when a run ends without anyone to ask (a signal,
// a logout, a lost display), for the next start to offer back.

inline constexpr QStringView kRecoveryQuestion =
    u"前回保存されなかったテキストがあります。復元しますか？";
inline constexpr QStringView kKeptScoreQuestion =
    u"前回保存されなかった楽譜があります。復元しますか？";

struct UnsavedText {
    QString text;          // the editor's text, any character, unchanged
    QString documentPath;  // empty for an untitled document
    QString caption;       // the editor's caption when the text was kept
    bool operator==(const UnsavedText&) const = default;
};

// Bigger files are taken for damaged, by their size alone: room for a text of
// the editor's largest document (kMaxDocumentBytes) in UTF-8 with the escapes
// of JSON.
inline constexpr qint64 kMaxRecoveryFileBytes = 4 * kMaxDocumentBytes;

// Where the kept files of a run go: the user's data folder of the application,
// or, where that cannot be written, a private folder that only the user can
// enter. The next start looks in both.
struct RecoveryFolders {
    QString data;
    QString fallback;  // empty when there is none
};
RecoveryFolders DefaultRecoveryFolders();

// The kept files of one run: its editor text and its grid; either may be missing.
struct KeptRun {
    QString textPath;
    QString scorePath;
};

// A run's own file names, unique among the user's runs (process id and start
// time), so that two runs ended together keep both their texts.
QString KeptTextName(const QString& run);
QString KeptScoreName(const QString& run);
// The lock file beside a run's kept files that tells they are in use.
QString KeptLockName(const QString& run);
QString NewRunName();

// The kept files of runs in both folders, oldest first, but for those of runs
// still alive in other processes. Lock files of ended runs with no kept file
// beside them are removed.
QList<KeptRun> FindKeptRuns(const RecoveryFolders& folders);

// A run's hold on its kept files: in each folder where it keeps or takes over a
// file, a lock of its own name, held until the object or the process ends, so
// that another run started meanwhile is not offered them. The object's end
// removes its lock files.
class KeptRunHold final {
  public:
    explicit KeptRunHold(QString run);

    const QString& run() const { return m_run; }
    // Holds this run's lock in `folder`, an existing one, before a file of the
    // run goes there; where it cannot, says so in the log.
    void Cover(const QString& folder);
    // Takes the kept file `path` of an ended run over under this run's file
    // name `ownName`, in the same folder, replacing this run's earlier file of
    // that name: the run's lock covers it from now on. The new path; the old
    // one when the folder lets it stay but not be renamed; empty when the file
    // is gone, taken over by another run.
    QString TakeOver(const QString& path, const QString& ownName);

  private:
    QString m_run;
    std::vector<std::unique_ptr<FileLock>> m_locks;
};

// Moves a kept file that cannot be restored out of the way, to a name of its
// own beside it that no earlier one has; the new path, empty when it stays.
QString MoveDamagedAside(const QString& path);

// UTF-8, so that a text CP932 cannot hold is kept too; written through QSaveFile,
// so a run killed while writing leaves the earlier file or none. Creates the folder.
FileResult WriteRecoveryFile(const QString& path, const UnsavedText& unsaved);

enum class RecoveryReadStatus {
    None,     // no file
    Read,     // unsaved holds what was kept
    Damaged,  // a file that is no whole recovery file: cut short, too big, not ours
};

// Not ok exactly when Damaged.
struct RecoveryReadResult : FileResult {
    RecoveryReadStatus status = RecoveryReadStatus::None;
    UnsavedText unsaved;
};

RecoveryReadResult ReadRecoveryFile(const QString& path);

}  // namespace ob
