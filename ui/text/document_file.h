#pragma once

#include <QString>
#include <QStringView>
#include <optional>

#include "common/ansi_text_file.h"

namespace ob {

// Documents of the text editor: CP932 text files, read and written whole.

inline constexpr QStringView kUntitledCaption = u"新規作成";

// The caption that names a document: "曲名　■ " + the file name without its last
// four characters + " ■". None when the file name is shorter than four characters.
std::optional<QString> DocumentCaption(const QString& path);

// Files larger than this are refused rather than opened in part. The editor's
// text keeps a record of every line and lays out a whole line at once: each line
// costs a few microseconds and a hundred bytes, and each character of a long line
// about a microsecond at every change of that line. At this size the worst files
// (nothing but line ends, or one single line) open in half a second and a key
// changes them in a fifth; at 16 MB they froze the window for a minute.
inline constexpr qint64 kMaxDocumentBytes = qint64{256} * 1024;

enum class DocumentReadStatus {
    Read,        // text holds the file
    Missing,     // no ordinary file at the path (never was, or vanished)
    TooLarge,    // larger than the limit; nothing was read
    Unreadable,  // there is a file, but it could not be read
};

// Ok exactly when status is Read; otherwise the reason names the file.
struct DocumentReadResult : FileResult {
    DocumentReadStatus status = DocumentReadStatus::Missing;
    QString text;            // every line followed by "\n", the last one included
    bool malformed = false;  // bytes that were not CP932 show as U+FFFD
};

DocumentReadResult ReadDocument(const QString& path, qint64 maxBytes = kMaxDocumentBytes);

// Writes the editor's text and one CR LF after it, lines ended by CR LF. A text
// CP932 cannot hold is refused whole, the error naming the first character it
// cannot hold; a failed write leaves the old file as it was.
FileResult WriteDocument(const QString& path, const QString& editorText);

}  // namespace ob
