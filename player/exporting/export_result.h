#pragma once

#include <QDir>
#include <QString>

#include "common/safe_file_writer.h"

namespace ob::player::exporting {

// An export that failed says first which file it could not write, then why: the
// player shows it on one status line, beside the piece it was exporting.
inline FileResult ExportResult(const QString& path, FileResult written) {
    if (!written.ok()) {
        written.error = QStringLiteral("「%1」を書けません: %2")
                            .arg(QDir::toNativeSeparators(path), written.error);
    }
    return written;
}

}  // namespace ob::player::exporting
