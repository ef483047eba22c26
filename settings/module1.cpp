#include "settings/module1.h"

#include <QFileInfo>
#include <QStringList>

#include "common/app_folder.h"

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

}  // namespace

SettingsLoadResult LoadSettings(Module1& settings, SettingsHost& host, const QString& appFolder,
                                const QString& bundledPlayerPath) {
    SettingsLoadResult result;
    const AnsiRawReadResult file = ReadAnsiFile(AppFile(appFolder, kSettingsFileName));
    result.fileFound = file.opened;

    std::array<QString, Module1::kLineCount> texts;
    if (file.opened) {
        const QList<QByteArray> lines = SplitAnsiLines(file.bytes);
        result.malformed = lines.size() < Module1::kLineCount;
        for (int k = 0; k < Module1::kLineCount; ++k) {
            settings.LoadedLines[k] = k < lines.size() ? lines[k] : QByteArray();
            bool malformed = false;
            texts[k] = LineText(settings.LoadedLines[k], &malformed);
            result.malformed = result.malformed || malformed;
        }
    } else {
        // A fresh install (or a settings file that cannot be read): the bundled
        // player plays at once.
        result.error =
            QFileInfo::exists(AppFile(appFolder, kSettingsFileName)) ? file.error : QString();
        settings.LoadedLines.fill(QByteArray());
        texts[0] = bundledPlayerPath;
        texts[1] = kDefaultPValue.toString();
    }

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

AnsiWriteResult SaveSettings(const Module1& settings, const SettingsHost& host,
                             const QString& appFolder) {
    QStringList texts;
    texts.reserve(Module1::kLineCount);
    texts.append(settings.PlayerPath);
    texts.append(host.pValue());
    texts.append(settings.EditorFontSize);
    for (int i = 0; i < Module1::kPhraseCount; ++i) {
        texts.append(host.phraseBoxText(i));
    }

    QByteArray bytes;
    QString unencodableError;
    for (int k = 0; k < Module1::kLineCount; ++k) {
        const QByteArray& loaded = settings.LoadedLines[k];
        if (texts[k] == LineText(loaded)) {
            bytes += loaded;
        } else {
            const AnsiEncodeResult encoded = EncodeAnsi(texts[k]);
            if (encoded.ok) {
                bytes += encoded.bytes;
            } else {
                bytes += loaded;
                if (unencodableError.isEmpty()) {
                    unencodableError = QStringLiteral(
                                           "設定ファイル%1行目（%2）の文字「%3」はShift_"
                                           "JIS（CP932）で書けないため、"
                                           "この行は前の内容のまま保存しました。")
                                           .arg(k + 1)
                                           .arg(LineName(k), encoded.firstUnencodable);
                }
            }
        }
        bytes += "\r\n";
    }

    AnsiWriteResult result = WriteAnsiBytes(AppFile(appFolder, kSettingsFileName), bytes);
    if (result.ok && !unencodableError.isEmpty()) {
        result.ok = false;
        result.error = unencodableError;
    }
    return result;
}

}  // namespace ob
