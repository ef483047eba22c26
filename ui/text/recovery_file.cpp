#include "ui/text/recovery_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "common/ansi_text_file.h"
#include "common/regular_file.h"

namespace ob {

namespace {

constexpr QLatin1StringView kFormatKey("format");
constexpr QLatin1StringView kFormat("orfa-beginner unsaved text 1");
constexpr QLatin1StringView kTextKey("text");
constexpr QLatin1StringView kPathKey("documentPath");
constexpr QLatin1StringView kCaptionKey("caption");

RecoveryReadResult Damaged(const QString& path, const QString& why) {
    RecoveryReadResult result;
    result.status = RecoveryReadStatus::Damaged;
    result.error = QStringLiteral("「%1」は%2").arg(QDir::toNativeSeparators(path), why);
    return result;
}

}  // namespace

QString RecoveryFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/unsaved-text.json");
}

bool WriteRecoveryFile(const QString& path, const UnsavedText& unsaved, QString* error) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error) {
            *error = QStringLiteral("フォルダー「%1」を作れません。")
                         .arg(QDir::toNativeSeparators(folder));
        }
        return false;
    }
    QJsonObject object;
    object.insert(kFormatKey, kFormat);
    object.insert(kPathKey, unsaved.documentPath);
    object.insert(kCaptionKey, unsaved.caption);
    object.insert(kTextKey, unsaved.text);
    // The project's one safe writer takes any bytes: a failed write keeps the old file.
    const WriteResult written =
        WriteAnsiBytes(path, QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (!written.ok && error) {
        *error = written.error;
    }
    return written.ok;
}

RecoveryReadResult ReadRecoveryFile(const QString& path) {
    const RegularFileRead read = ReadRegularFile(path, kMaxRecoveryFileBytes);
    switch (read.status) {
        case RegularFileStatus::Read:
            break;
        case RegularFileStatus::Missing:
            // A link that leads nowhere is something in the file's place, not nothing.
            if (QFileInfo(path).isSymLink()) {
                return Damaged(path, QStringLiteral("通常のファイルではありません。"));
            }
            return {};
        case RegularFileStatus::Folder:
        case RegularFileStatus::NotRegular:
            return Damaged(path, QStringLiteral("通常のファイルではありません。"));
        case RegularFileStatus::TooLarge:
            return Damaged(path, QStringLiteral("大きすぎます。"));
        case RegularFileStatus::Unreadable:
            return Damaged(path, QStringLiteral("読み込めません。"));
    }
    const QByteArray& bytes = read.bytes;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    const QJsonObject object = document.object();
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        object.value(kFormatKey).toString() != kFormat || !object.value(kTextKey).isString() ||
        !object.value(kPathKey).isString() || !object.value(kCaptionKey).isString()) {
        return Damaged(path, QStringLiteral("壊れています。"));
    }
    RecoveryReadResult result;
    result.status = RecoveryReadStatus::Read;
    result.unsaved.text = object.value(kTextKey).toString();
    result.unsaved.documentPath = object.value(kPathKey).toString();
    result.unsaved.caption = object.value(kCaptionKey).toString();
    return result;
}

}  // namespace ob
