/*
 * Keeps the unsaved work of a run in files and lets a later start find, claim and read them. One
 * run name ties together a text file, a score file and a lock file, each named prefix, run name,
 * suffix, and FindKeptRuns takes the names apart again to group them. KeptRunHold holds the lock
 * beside a run's files, and the search leaves out a run whose lock another process holds. The text
 * file is a small JSON object whose keys WriteRecoveryFile and ReadRecoveryFile share, so the two
 * must change together.
 */
#include "ui/text/recovery_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include "common/regular_file.h"
#include "common/runtime_folder.h"
#include "common/safe_file_writer.h"

namespace ob {

namespace {

// ReadRecoveryFile compares the whole kFormat string, so a changed one makes files kept earlier
// read as damaged.
constexpr QLatin1StringView kFormatKey("format");
constexpr QLatin1StringView kFormat("orfa-beginner unsaved text 1");
constexpr QLatin1StringView kTextKey("text");
constexpr QLatin1StringView kPathKey("documentPath");
constexpr QLatin1StringView kCaptionKey("caption");

// Sets status and message together, which keeps the header's rule that a result is not ok exactly
// when it is Damaged.
RecoveryReadResult Damaged(const QString& path, const QString& why) {
    RecoveryReadResult result;
    result.status = RecoveryReadStatus::Damaged;
    result.error = QStringLiteral("「%1」は%2").arg(QDir::toNativeSeparators(path), why);
    return result;
}

}  // namespace

namespace {

// The prefixes differ from each other, so the search pattern for one kind of file does not pick up
// another. Changing one orphans the files already kept under it.
constexpr QLatin1StringView kTextPrefix("unsaved-text");
constexpr QLatin1StringView kTextSuffix(".json");
constexpr QLatin1StringView kScorePrefix("unsaved-score");
constexpr QLatin1StringView kScoreSuffix(".obscore");
constexpr QLatin1StringView kLockPrefix("unsaved-run");
constexpr QLatin1StringView kLockSuffix(".lock");
constexpr int kMaxAsideNames = 1000;

}  // namespace

RecoveryFolders DefaultRecoveryFolders() {
    RecoveryFolders folders;
    // May come back empty, which FindKeptRuns skips. The folder is not made here;
    // WriteRecoveryFile creates it when there is something to keep.
    folders.data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The runtime folder is checked to be this user's alone, so a folder made in
    // it is private too.
    const QString runtime = PrivateRuntimeFolder();
    if (!runtime.isEmpty()) {
        const QString fallback = runtime + QStringLiteral("/unsaved");
        // The check for an existing folder comes first because mkdir fails on one. If neither
        // succeeds, the fallback stays empty.
        if (QFileInfo(fallback).isDir() ||
            QDir().mkdir(fallback, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            folders.fallback = fallback;
        }
    }
    return folders;
}

QString NewRunName() {
    // The count tells apart the runs of one process made within a millisecond.
    static std::atomic<int> made{0};
    // Process 42 at millisecond 5000 gives "-42-5000-1" on its first call. The leading dash joins
    // it to a prefix, as in "unsaved-text-42-5000-1.json".
    return QStringLiteral("-%1-%2-%3")
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(++made);
}

QString KeptTextName(const QString& run) {
    return kTextPrefix + run + kTextSuffix;
}

QString KeptScoreName(const QString& run) {
    return kScorePrefix + run + kScoreSuffix;
}

QString KeptLockName(const QString& run) {
    return kLockPrefix + run + kLockSuffix;
}

namespace {

// The run's name in a file name that begins with `prefix` and ends with `suffix`.
QString RunOf(const QString& name, QLatin1StringView prefix, QLatin1StringView suffix) {
    // The name must hold both parts without overlap. "unsaved-text-42-5000-1.json" has 27
    // characters; less 12 for the prefix and 5 for the suffix, the 10 of "-42-5000-1" remain.
    return name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
}

}  // namespace

QList<KeptRun> FindKeptRuns(const RecoveryFolders& folders) {
    struct Found {
        QDateTime time;
        KeptRun run;
    };
    // The folder is part of the key, so a run with files in both folders gives two entries instead
    // of one overwriting the other.
    QMap<QString, Found> runs;  // by folder and run name
    for (const QString& folder : {folders.data, folders.fallback}) {
        // An empty path would make QDir list the working directory.
        if (folder.isEmpty()) {
            continue;
        }
        // System also lists broken links and special files, which ReadRecoveryFile can then report
        // as damaged instead of their going unnoticed.
        const QFileInfoList entries = QDir(folder).entryInfoList(
            {kTextPrefix + u'*' + kTextSuffix, kScorePrefix + u'*' + kScoreSuffix},
            QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
        QMap<QString, Found> here;  // by run name
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            const bool text = name.startsWith(kTextPrefix) && name.endsWith(kTextSuffix);
            const QString run = text ? RunOf(name, kTextPrefix, kTextSuffix)
                                     : RunOf(name, kScorePrefix, kScoreSuffix);
            // The first file of a run creates the entry and the second joins it, so text and score
            // are offered together.
            Found& found = here[run];
            (text ? found.run.textPath : found.run.scorePath) = entry.filePath();
            const QDateTime time = entry.lastModified();
            // A run counts as old as its earlier file: a text from 10:05 and a score from 10:03
            // give 10:03. An invalid time means no file of the run has been seen yet.
            if (!found.time.isValid() || time < found.time) {
                found.time = time;
            }
        }
        for (auto it = here.cbegin(); it != here.cend(); ++it) {
            // A run still alive elsewhere relies on its files.
            if (!LockedElsewhere(folder + u'/' + KeptLockName(it.key()))) {
                runs.insert(folder + u'/' + it.key(), it.value());
            }
        }
        const QStringList locks = QDir(folder).entryList({kLockPrefix + u'*' + kLockSuffix},
                                                         QDir::Files | QDir::System | QDir::Hidden);
        // `here` still contains the live runs skipped above, so their locks are not touched. A
        // lock with no file may also belong to a live run, since Cover is called before the first
        // file is written; that is why removal depends on the lock being free.
        for (const QString& lock : locks) {
            if (!here.contains(RunOf(lock, kLockPrefix, kLockSuffix))) {
                RemoveIfUnlocked(folder + u'/' + lock);
            }
        }
    }
    QList<Found> sorted(runs.cbegin(), runs.cend());
    // Runs with equal times keep the map's order, by folder and run name, so the result does not
    // vary between calls.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Found& a, const Found& b) { return a.time < b.time; });
    QList<KeptRun> result;
    for (const Found& found : sorted) {
        result.append(found.run);
    }
    return result;
}

KeptRunHold::KeptRunHold(QString run) : m_run(std::move(run)) {}

// One lock per folder is enough, so a repeated call returns at the one already in the list. A lock
// that could not be obtained is not stored, and a later call tries again.
void KeptRunHold::Cover(const QString& folder) {
    const QString path = folder + u'/' + KeptLockName(m_run);
    for (const auto& lock : m_locks) {
        if (lock->path() == path) {
            return;
        }
    }
    auto lock = std::make_unique<FileLock>(path);
    if (!lock->isHeld()) {
        // The work is still kept, only not marked: better than not kept at all.
        qWarning("the kept files of this run cannot be marked in use: %s", qPrintable(path));
        return;
    }
    m_locks.push_back(std::move(lock));
}

QString KeptRunHold::TakeOver(const QString& path, const QString& ownName) {
    const QString folder = QFileInfo(path).path();
    const QString own = folder + u'/' + ownName;
    // The lock comes before the rename: once the file bears this run's name, another start would
    // take an unlocked one for the leftover of an ended run.
    Cover(folder);
    // A rename within the folder: the file is whole under one name or the
    // other, and of two runs taking it at once only one finds it.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(own).constData()) == 0) {
        return own;
    }
    // A folder that lets nothing be renamed leaves the file where it was, still usable.
    return QFileInfo::exists(path) ? path : QString();
}

QString MoveDamagedAside(const QString& path) {
    // QFile::rename never replaces a file that is there.
    for (int n = 1; n <= kMaxAsideNames; ++n) {
        // The names tried are ".damaged", then ".damaged-2", ".damaged-3" and so on up to 1000.
        const QString aside =
            path + (n == 1 ? QStringLiteral(".damaged") : QStringLiteral(".damaged-%1").arg(n));
        // exists() follows links and is false for a broken one, so the link itself is asked about
        // too.
        if (QFileInfo(aside).exists() || QFileInfo(aside).isSymLink()) {
            continue;
        }
        if (QFile::rename(path, aside)) {
            return aside;
        }
        // If the name is there now, something took it after the check, and the next number is
        // tried. Otherwise the rename failed for another reason, which a different name would
        // hardly cure.
        if (!QFileInfo::exists(aside)) {
            return {};
        }
    }
    return {};
}

FileResult WriteRecoveryFile(const QString& path, const UnsavedText& unsaved) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return {
            QStringLiteral("フォルダー「%1」を作れません。").arg(QDir::toNativeSeparators(folder))};
    }
    // An untitled document's empty path is still stored as a JSON string, which the reader insists
    // on.
    QJsonObject object;
    object.insert(kFormatKey, kFormat);
    object.insert(kPathKey, unsaved.documentPath);
    object.insert(kCaptionKey, unsaved.caption);
    object.insert(kTextKey, unsaved.text);
    // The project's one safe writer takes any bytes: a failed write keeps the old file.
    return WriteFileSafely(path, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

RecoveryReadResult ReadRecoveryFile(const QString& path) {
    // The limit keeps a huge file from being loaded and parsed whole.
    const RegularFileRead read = ReadRegularFile(path, kMaxRecoveryFileBytes);
    switch (read.status) {
        case RegularFileStatus::Read:
            break;
        case RegularFileStatus::Missing:
            // A link that leads nowhere is something in the file's place, not nothing.
            if (QFileInfo(path).isSymLink()) {
                return Damaged(path, QStringLiteral("通常のファイルではありません。"));
            }
            // The default result has status None and no error: finding nothing kept is the
            // ordinary case, not a failure.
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
    // Each field's type is checked because toString() turns a missing or wrong value into an empty
    // string, which would pass for an empty text. After a parse error the object is empty, so
    // reading from it here does no harm.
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
