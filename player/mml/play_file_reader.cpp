#include "player/mml/play_file_reader.h"

#include "common/ansi_text_file.h"
#include "common/regular_file.h"

namespace ob::player::mml {

PlayFileText ReadPlayFile(const QString& path) {
    const RegularFileRead read = ReadRegularFile(path, kMaxPlayFileBytes);
    switch (read.status) {
        case RegularFileStatus::Read:
            break;
        case RegularFileStatus::Missing:
        case RegularFileStatus::Folder:
            return Failed<PlayFileText>(QStringLiteral("ファイル「%1」が見つかりません").arg(path));
        case RegularFileStatus::TooLarge:
            return Failed<PlayFileText>(QStringLiteral("ファイル「%1」は大きすぎます（%2 MB まで）")
                                            .arg(path)
                                            .arg(kMaxPlayFileBytes / (1024 * 1024)));
        case RegularFileStatus::NotRegular:
        case RegularFileStatus::Unreadable:
            return Failed<PlayFileText>(
                QStringLiteral("ファイル「%1」を読めません: %2").arg(path, read.error));
    }
    // Decoded whole and not line by line: 0x0A and 0x0D never end a CP932 pair,
    // so the lines come out the same, without a string for each of millions of
    // short lines.
    PlayFileText result;
    result.text = DecodeAnsi(read.bytes, &result.malformed);
    if (result.text.isEmpty() && !read.bytes.isEmpty()) {
        // Any byte decodes to a character or U+FFFD; nothing at all means no decoder.
        return Failed<PlayFileText>(
            QStringLiteral("ファイル「%1」を読めません: %2").arg(path, AnsiConverterMissing()));
    }
    result.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (result.text.endsWith(u'\n')) {
        result.text.chop(1);  // the end of the last line, not an empty line after it
    }
    return result;
}

PlayerDocument OpenPlayerDocument(const QString& path) {
    PlayerDocument doc;
    doc.path = path;
    const PlayFileText read = ReadPlayFile(path);
    if (!read.ok()) {
        doc.readError = read.error;
        return doc;
    }
    doc.text = read.text;
    doc.score = Parse(doc.text);
    if (read.malformed) {
        doc.score.problems.prepend(
            {1, 1, 1, QStringLiteral("Shift_JIS（CP932）として読めない文字がありました")});
    }
    return doc;
}

}  // namespace ob::player::mml
