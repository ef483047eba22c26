/*
 * Loads a CP932 play file as text and parses it into the document the player works from. A file
 * that can't be read yields a message and an empty score instead.
 */
#include "player/play_file_reader.h"

#include <QFileInfo>

#include "common/ansi_text_file.h"

namespace ob::mml {

PlayFileText ReadPlayFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        return {false, {}, false, QStringLiteral("ファイル「%1」が見つかりません").arg(path)};
    }
    // Checked before reading, so an oversized file is never loaded; one of exactly the limit
    // passes.
    if (info.size() > kMaxPlayFileBytes) {
        return {false,
                {},
                false,
                QStringLiteral("ファイル「%1」は大きすぎます（%2 MB まで）")
                    .arg(path)
                    .arg(kMaxPlayFileBytes / (1024 * 1024))};
    }
    AnsiReadResult read = ReadAnsiLines(path);
    if (!read.opened) {
        return {false,
                {},
                false,
                QStringLiteral("ファイル「%1」を読めません: %2").arg(path, read.error)};
    }
    return {true, read.lines.join(u'\n'), read.malformed, {}};
}

PlayerDocument OpenPlayerDocument(const QString& path) {
    PlayerDocument doc;
    doc.path = path;
    const PlayFileText read = ReadPlayFile(path);
    if (!read.ok) {
        doc.readError = read.error;
        return doc;
    }
    doc.text = read.text;
    // Token positions index into doc.text, so the text must stay as parsed.
    doc.score = Parse(doc.text);
    // The flag doesn't say where the bad bytes were, so the problem is put at the very start.
    if (read.malformed) {
        doc.score.problems.prepend(
            {1, 1, 1, QStringLiteral("Shift_JIS（CP932）として読めない文字がありました")});
    }
    return doc;
}

}  // namespace ob::mml
