/*
 * Stores the editor's unsaved text with its path and caption as one JSON object, and reads it
 * back. Writing makes the folder first and hands the finished bytes to WriteAnsiBytes. Reading
 * tests existence, kind, size, JSON syntax and fields in that order, and a file that fails a test
 * comes back as Damaged with a reason for the user. Both sides share only the key and format
 * strings.
 */
#include "ui/text/recovery_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "common/ansi_text_file.h"

namespace ob {

namespace {

// Writer and reader both use these strings; after a change to one of them, files already on disk
// read as Damaged.
constexpr QLatin1StringView kFormatKey("format");
constexpr QLatin1StringView kFormat("orfa-beginner unsaved text 1");
constexpr QLatin1StringView kTextKey("text");
constexpr QLatin1StringView kPathKey("documentPath");
constexpr QLatin1StringView kCaptionKey("caption");

RecoveryReadResult Damaged(const QString& path, const QString& why) {
    RecoveryReadResult result;
    result.status = RecoveryReadStatus::Damaged;
    // Both values go in with one arg call, so a path that itself contains "%2" is not filled in a
    // second time.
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
    // mkpath also succeeds when the folder already exists.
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
    // `error` may be null; the caller then learns of a failure from the result alone. On success
    // it is left untouched.
    if (!written.ok && error) {
        *error = written.error;
    }
    return written.ok;
}

RecoveryReadResult ReadRecoveryFile(const QString& path) {
    const QFileInfo info(path);
    // A link whose target is gone does not exist but is still a link, so it goes on to the next
    // test and is reported as Damaged instead of passing for no file.
    if (!info.exists() && !info.isSymLink()) {
        return {};
    }
    if (!info.isFile()) {
        return Damaged(path, QStringLiteral("通常のファイルではありません。"));
    }
    if (info.size() > kMaxRecoveryFileBytes) {
        return Damaged(path, QStringLiteral("大きすぎます。"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Damaged(path, QStringLiteral("読み込めません（%1）。").arg(file.errorString()));
    }
    // A file that grew after the size check is still read no further than the limit.
    const QByteArray bytes = file.read(kMaxRecoveryFileBytes + 1);
    // One byte more than the limit was asked for: 67108864 bytes pass, 67108865 show that the file
    // is too big.
    if (bytes.size() > kMaxRecoveryFileBytes) {
        return Damaged(path, QStringLiteral("大きすぎます。"));
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    const QJsonObject object = document.object();
    // isString tells a missing key from an empty string, which is valid here: an untitled document
    // has an empty path. After a parse error the object is simply empty, so taking it before this
    // test does no harm.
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
