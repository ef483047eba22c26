#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include "common/safe_file_writer.h"
#include "score/score_content.h"

namespace ob {

// The score file: what the user entered on the score window, as UTF-8 text with
// one line per setting and one per filled cell (docs/score-file.md).

inline constexpr QStringView kScoreFileSuffix = u"obscore";
// The format this build writes; it reads every 1.x, skipping the lines a newer
// minor version adds.
inline constexpr int kScoreFileMajor = 1;
inline constexpr int kScoreFileMinor = 0;
// Far above any real score (a full grid is about 30 KB); a larger file is
// refused before it is read.
inline constexpr qint64 kMaxScoreFileBytes = qint64{1024} * 1024;
// The "P" box holds a tempo of up to three digits; a pasted text may be longer,
// but not this long.
inline constexpr int kMaxScorePText = 100;

// How reading a score file ended. On failure, a reason the user can act on, in
// Japanese; on success, content passes IsValidContent.
struct ScoreFileReadResult : FileResult {
    ScoreContent content;  // when ok
    // When ok: lines of a newer minor version that were skipped, said in Japanese;
    // empty when nothing was skipped.
    QString notice;
};

// The file's bytes for a valid content; LF line ends, no byte order mark. A "P"
// text longer than kMaxScorePText or with a control character makes a file that
// is refused on reading; WriteScoreFile refuses such a content.
QByteArray ScoreFileText(const ScoreContent& content);

// The content a file's bytes describe, or why they describe none.
ScoreFileReadResult ParseScoreFile(QByteArrayView bytes);

// Reads and parses the file at `path`; a file over kMaxScoreFileBytes is refused
// unread.
ScoreFileReadResult ReadScoreFile(const QString& path);

// Writes the content whole or not at all (the old file stays on failure); a "P"
// text the file cannot hold is refused with the reason, and nothing is written.
FileResult WriteScoreFile(const QString& path, const ScoreContent& content);

}  // namespace ob
