#include "settings/module1.h"

#include <QFileInfo>
#include <QStringList>
#include <optional>

#include "common/app_folder.h"
#include "common/quoted_text.h"
#include "common/safe_file_writer.h"

namespace ob {

namespace {

// The text of a line as the settings hold it: its CP932 characters, without the
// bytes that are not CP932 (they stay in LoadedLines).
QString LineText(const QByteArray& bytes, bool* malformed = nullptr) {
    bool bad = false;
    QString text = DecodeAnsi(bytes, &bad);
    if (bad) {
        text.remove(QChar(QChar::ReplacementCharacter));
    }
    if (malformed != nullptr) {
        *malformed = bad;
    }
    return text;
}

QString LineName(int line) {
    if (line == 0) {
        return QStringLiteral("Orfaのパス");
    }
    if (line == 1) {
        return QStringLiteral("Pの値");
    }
    if (line == 2) {
        return QStringLiteral("エディタの文字サイズ");
    }
    return QStringLiteral("フレーズ%1").arg(line - 2);
}

// The characters that end a line for some reader of the file: LF and CR, which
// every one splits on, and the other mandatory breaks of Unicode.
bool IsLineBreak(QChar c) {
    switch (c.unicode()) {
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0085:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

// The bytes of a text as one line of the file, or why it cannot be one.
struct LineBytes {
    std::optional<QByteArray> bytes;
    QString problem;  // Japanese, when there are no bytes
};

LineBytes EncodeLine(const QString& text, int line) {
    for (const QChar c : text) {
        if (IsLineBreak(c)) {
            return {std::nullopt, QStringLiteral("設定ファイル%1行目（%2）は改行（%3）を含み"
                                                 "1行に書けないため、この行は前の内容のまま"
                                                 "保存しました。")
                                      .arg(line + 1)
                                      .arg(LineName(line))
                                      .arg(CodePointText(c.unicode()))};
        }
    }
    AnsiEncodeResult encoded = EncodeAnsi(text);
    if (!encoded.ok()) {
        return {std::nullopt, QStringLiteral("設定ファイル%1行目（%2）の文字「%3」はShift_"
                                             "JIS（CP932）で書けないため、"
                                             "この行は前の内容のまま保存しました。")
                                  .arg(line + 1)
                                  .arg(LineName(line), encoded.firstUnencodable)};
    }
    // A longer line would come back cut at the next start.
    if (encoded.bytes.size() > Module1::kMaxLineBytes) {
        return {std::nullopt, QStringLiteral("設定ファイル%1行目（%2）は1 MBを超えるため、"
                                             "この行は前の内容のまま保存しました。")
                                  .arg(line + 1)
                                  .arg(LineName(line))};
    }
    return {std::move(encoded.bytes), QString()};
}

// Whether the bundled player's path can be line 1. When it cannot (a folder whose
// name CP932 lacks, or holds a line break), that line is left empty and the empty
// line stands for the bundled player; otherwise an empty line is an unset path.
bool BundledPathStorable(const QString& bundledPlayerPath) {
    return EncodeLine(bundledPlayerPath, 0).bytes.has_value();
}

// What a line's bytes mean: its text, or the bundled player for an empty first line
// in a folder whose path cannot be stored.
QString SettingText(const Module1& settings, int line, const QByteArray& bytes) {
    QString text = LineText(bytes);
    if (line == 0 && text.isEmpty() && !BundledPathStorable(settings.BundledPlayerPath)) {
        return settings.BundledPlayerPath;
    }
    return text;
}

using FileLines = std::array<std::optional<QByteArray>, Module1::kLineCount>;

// The lines the file holds now; another instance of the application may have
// saved since this one read it. When it exists but cannot be read, the lines as
// this run knows them stand in.
FileLines LinesNow(const Module1& settings, const QString& path) {
    FileLines lines;
    const AnsiLinesReadResult now =
        ReadAnsiFileLines(path, Module1::kLineCount, Module1::kMaxLineBytes);
    if (now.ok()) {
        for (qsizetype k = 0; k < now.lines.size(); ++k) {
            lines[static_cast<std::size_t>(k)] = now.lines[k];
        }
    } else if (QFileInfo::exists(path) && settings.HasBaseline) {
        for (int k = 0; k < settings.LoadedLineCount; ++k) {
            lines[static_cast<std::size_t>(k)] = settings.LoadedLines[static_cast<std::size_t>(k)];
        }
    }
    return lines;
}

}  // namespace

SettingsLoadResult LoadSettings(Module1& settings, SettingsHost& host, const QString& folder,
                                const QString& bundledPlayerPath) {
    SettingsLoadResult result;
    settings.BundledPlayerPath = bundledPlayerPath;
    const QString path = AppFile(folder, kSettingsFileName);
    const AnsiLinesReadResult file =
        ReadAnsiFileLines(path, Module1::kLineCount, Module1::kMaxLineBytes);
    result.fileFound = file.ok();

    std::array<QString, Module1::kLineCount> texts;
    settings.LoadedLines.fill(QByteArray());
    if (file.ok()) {
        // Lines the file lacks read as empty, and stay so while nobody sets them.
        settings.LoadedLineCount = Module1::kLineCount;
        result.malformed = file.lines.size() < Module1::kLineCount || file.cut;
        for (int k = 0; k < static_cast<int>(file.lines.size()); ++k) {
            settings.LoadedLines[k] = file.lines[k];
            bool malformed = false;
            texts[k] = LineText(settings.LoadedLines[k], &malformed);
            result.malformed = result.malformed || malformed;
        }
    } else {
        // A fresh install (or a settings file that cannot be read): the bundled
        // player plays at once.
        result.error = QFileInfo::exists(path) ? file.error : QString();
        settings.LoadedLineCount = 0;
        texts[1] = kDefaultPValue.toString();
    }
    if (texts[0].isEmpty() && (!file.ok() || !BundledPathStorable(bundledPlayerPath))) {
        texts[0] = bundledPlayerPath;
    }
    settings.LoadedTexts = texts;
    settings.HasBaseline = true;

    settings.PlayerPath = texts[0];
    const QString pValue = texts[1];
    host.setPValue(pValue);
    // Read before the first phrase box is set: that creates the editor window,
    // whose start applies the font size.
    settings.EditorFontSize = texts[2];
    for (int i = 0; i < Module1::kPhraseCount; ++i) {
        settings.Phrases[i] = texts[3 + i];
        host.setPhraseBoxText(i, settings.Phrases[i]);
    }
    host.setPBoxText(pValue);
    return result;
}

SettingsSaveResult SaveSettings(Module1& settings, const SettingsHost& host,
                                const QString& folder) {
    std::array<QString, Module1::kLineCount> texts;
    texts[0] = settings.PlayerPath;
    texts[1] = host.pValue();
    texts[2] = settings.EditorFontSize;
    for (int i = 0; i < Module1::kPhraseCount; ++i) {
        texts[3 + i] = host.phraseBoxText(i);
    }

    const QString path = AppFile(folder, kSettingsFileName);
    const FileLines now = LinesNow(settings, path);
    std::array<QByteArray, Module1::kLineCount> written;
    std::array<bool, Module1::kLineCount> fromText{};
    QStringList problems;
    QStringList overwritten;
    for (int k = 0; k < Module1::kLineCount; ++k) {
        const bool changed = !settings.HasBaseline || texts[k] != settings.LoadedTexts[k];
        // The line as it stands: what the file holds now, else what this run read.
        std::optional<QByteArray> standing = now[k];
        if (!standing && settings.HasBaseline && k < settings.LoadedLineCount) {
            standing = settings.LoadedLines[k];
        }
        if (!changed && standing) {
            written[k] = *standing;
            continue;
        }
        LineBytes line = EncodeLine(texts[k], k);
        if (line.bytes) {
            written[k] = *line.bytes;
            fromText[k] = true;
            // Another instance changed this line after it was read: the later stop wins.
            const QByteArray loaded = settings.HasBaseline ? settings.LoadedLines[k] : QByteArray();
            if (changed && settings.HasBaseline && now[k] && *now[k] != loaded &&
                SettingText(settings, k, *now[k]) != settings.LoadedTexts[k] &&
                *now[k] != *line.bytes) {
                overwritten.append(LineName(k));
            }
        } else if (k == 0 && texts[0] == settings.BundledPlayerPath) {
            written[k] = QByteArray();
            fromText[k] = true;
        } else {
            written[k] = standing.value_or(QByteArray());
            problems.append(line.problem);
        }
    }

    QByteArray bytes;
    for (const QByteArray& line : written) {
        bytes += line;
        bytes += "\r\n";
    }
    SettingsSaveResult result;
    static_cast<FileResult&>(result) = WriteFileSafely(path, bytes);
    if (!result.ok()) {
        return result;
    }
    for (int k = 0; k < Module1::kLineCount; ++k) {
        settings.LoadedLines[k] = written[k];
        // A line that kept its old content for want of a form stays changed, so
        // that the next save tries it again and says so again.
        if (fromText[k] || texts[k] == settings.LoadedTexts[k]) {
            settings.LoadedTexts[k] = texts[k];
        }
    }
    settings.LoadedLineCount = Module1::kLineCount;
    settings.HasBaseline = true;
    if (!problems.isEmpty()) {
        result.error = problems.join(u'\n');
    }
    if (!overwritten.isEmpty()) {
        result.overwritten =
            QStringLiteral(
                "設定ファイル（begin.ini）の%1は、同時に起動していた別のOrfaビギナーでも"
                "変更されていました。この終了での内容で上書きしました。")
                .arg(overwritten.join(u'、'));
    }
    return result;
}

}  // namespace ob
