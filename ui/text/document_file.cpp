#include "ui/text/document_file.h"

#include <QFileInfo>

namespace ob {

std::optional<QString> DocumentCaption(const QString& path) {
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (name.size() < 4) {
        return std::nullopt;
    }
    return QStringLiteral("曲名　■ ") + name.left(name.size() - 4) + QStringLiteral(" ■");
}

DocumentReadResult ReadDocument(const QString& path, qint64 maxBytes) {
    DocumentReadResult result;
    const QFileInfo info(path);
    if (!info.isFile()) {
        result.status = DocumentReadStatus::Missing;
        return result;
    }
    // Checked before reading, so that a huge file costs nothing.
    if (info.size() > maxBytes) {
        result.status = DocumentReadStatus::TooLarge;
        return result;
    }
    AnsiReadResult read = ReadAnsiLines(path);
    if (!read.opened) {
        result.status =
            QFileInfo::exists(path) ? DocumentReadStatus::Unreadable : DocumentReadStatus::Missing;
        result.error = read.error;
        return result;
    }
    qsizetype length = 0;
    for (const QString& line : read.lines) {
        length += line.size() + 1;
    }
    result.text.reserve(length);
    for (const QString& line : read.lines) {
        result.text += line;
        result.text += u'\n';
    }
    result.status = DocumentReadStatus::Read;
    result.malformed = read.malformed;
    return result;
}

AnsiWriteResult WriteDocument(const QString& path, const QString& editorText) {
    return WriteAnsiLines(path, editorText.split(u'\n'));
}

}  // namespace ob
