#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <limits>

#include "common/file_result.h"

namespace ob {

// Reading a file that someone may have swapped for a named pipe, a device or a
// huge sparse file: the open never waits for a writer, the checks are made on the
// open descriptor (so a rename in between changes nothing), and nothing larger
// than the caller's cap is read.

inline constexpr qint64 kNoSizeCap = std::numeric_limits<qint64>::max() - 1;

enum class RegularFileStatus {
    Read,        // opened (and, for ReadRegularFile, read whole)
    Missing,     // nothing at the path, or a folder on the way is not a folder
    Folder,      // the path names a folder
    NotRegular,  // a named pipe, a device, a socket
    TooLarge,    // over the cap; nothing was read
    Unreadable,  // there is a file, but it could not be opened or read
};

// Ok exactly when status is Read; the reason names the file.
struct RegularFileRead : FileResult {
    RegularFileStatus status = RegularFileStatus::Missing;
    QByteArray bytes;  // the whole file, from ReadRegularFile when status is Read
};

// Opens `path` for reading into `file` when it is a regular file of at most
// `maxBytes` bytes.
RegularFileRead OpenRegularFile(const QString& path, qint64 maxBytes, QFile& file);

// OpenRegularFile, then the whole file; a file that grew past the cap since it
// was opened is refused as too large.
RegularFileRead ReadRegularFile(const QString& path, qint64 maxBytes);

}  // namespace ob
