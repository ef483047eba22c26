#pragma once

#include <QString>
#include <QStringView>

namespace ob {

// The editor's changed text kept when a run ends without anyone to ask (a signal,
// a logout, a lost display), for the next start to offer back.

inline constexpr QStringView kRecoveryQuestion =
    u"前回保存されなかったテキストがあります。復元しますか？";

struct UnsavedText {
    QString text;          // the editor's text, any character, unchanged
    QString documentPath;  // empty for an untitled document
    QString caption;       // the editor's caption when the text was kept
    bool operator==(const UnsavedText&) const = default;
};

// Bigger files are taken for damaged: nothing the editor holds comes near.
inline constexpr qint64 kMaxRecoveryFileBytes = qint64{64} * 1024 * 1024;

// The file in the user's data folder of the application.
QString RecoveryFilePath();

// UTF-8, so that a text CP932 cannot hold is kept too; written through QSaveFile,
// so a run killed while writing leaves the earlier file or none. Creates the folder.
// On failure `error` says why, in Japanese.
bool WriteRecoveryFile(const QString& path, const UnsavedText& unsaved, QString* error);

enum class RecoveryReadStatus {
    None,     // no file
    Read,     // unsaved holds what was kept
    Damaged,  // a file that is no whole recovery file: cut short, too big, not ours
};

struct RecoveryReadResult {
    RecoveryReadStatus status = RecoveryReadStatus::None;
    UnsavedText unsaved;
    QString error;  // Japanese, when Damaged
};

RecoveryReadResult ReadRecoveryFile(const QString& path);

}  // namespace ob
