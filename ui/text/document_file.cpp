#include "ui/text/document_file.h"

#include "common/regular_file.h"
#include "common/safe_file_writer.h"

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
    RegularFileRead raw = ReadRegularFile(path, maxBytes);
    result.error = raw.error;
    switch (raw.status) {
        case RegularFileStatus::Read:
            break;
        // The Part's "no such file" covers whatever is not an ordinary file.
        case RegularFileStatus::Missing:
        case RegularFileStatus::Folder:
        case RegularFileStatus::NotRegular:
            result.status = DocumentReadStatus::Missing;
            return result;
        case RegularFileStatus::TooLarge:
            result.status = DocumentReadStatus::TooLarge;
            return result;
        case RegularFileStatus::Unreadable:
            result.status = DocumentReadStatus::Unreadable;
            return result;
    }
    // Decoded whole and its line ends mended in place: a list of one string per
    // line costs more than the text itself when the lines are short.
    result.text = DecodeAnsi(raw.bytes, &result.malformed);
    if (result.text.isEmpty() && !raw.bytes.isEmpty()) {
        result.status = DocumentReadStatus::Unreadable;
        result.error = AnsiConverterMissing();
        return result;
    }
    // 0x0D and 0x0A are never part of a two-byte CP932 character, so a CR LF of
    // the file is a CR LF of the text.
    QChar* const begin = result.text.data();
    QChar* const end = begin + result.text.size();
    QChar* out = begin;
    for (const QChar* in = begin; in < end; ++in) {
        if (*in == u'\r' && in + 1 < end && in[1] == u'\n') {
            continue;
        }
        *out++ = *in;
    }
    result.text.truncate(out - begin);
    if (!result.text.isEmpty() && !result.text.endsWith(u'\n')) {
        result.text += u'\n';
    }
    result.status = DocumentReadStatus::Read;
    return result;
}

FileResult WriteDocument(const QString& path, const QString& editorText) {
    // One item holding every line with CR LF between them, rather than one item
    // per line: the bytes are the same, without a string for each line.
    QString lines = editorText;
    lines.replace(u'\n', QStringLiteral("\r\n"));
    const AnsiEncodeResult encoded = EncodeAnsiLines({lines});
    if (!encoded.ok()) {
        return {encoded.error};
    }
    return WriteFileSafely(path, encoded.bytes);
}

}  // namespace ob
