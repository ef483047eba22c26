#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/runtime_folder.h"

namespace ob {

namespace {

constexpr char kFolderName[] = "orfa-beginner";

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Whether `path` is a folder that only this user can change; otherwise `why`
// says what is wrong with it.
bool IsPrivateFolder(const QByteArray& path, QString* why) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        *why = ErrnoText(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = QStringLiteral("フォルダーではありません");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *why = QStringLiteral("別のユーザーのフォルダーです");
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = QStringLiteral("ほかのユーザーも書き込めるフォルダーです");
        return false;
    }
    return true;
}

QString Refused(const QByteArray& path, const QString& why) {
    return QStringLiteral("一時ファイルのフォルダー（%1）を使えません: %2。")
        .arg(QFile::decodeName(path), why);
}

// `parent`/orfa-beginner, made private when it is missing.
QByteArray OwnSubfolder(const QByteArray& parent, QString* error) {
    const QByteArray path = parent + '/' + kFolderName;
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *error = Refused(path, ErrnoText(errno));
        return {};
    }
    QString why;
    if (!IsPrivateFolder(path, &why)) {
        *error = Refused(path, why);
        return {};
    }
    return path;
}

// The folders under `temp` that carry this user's name and pass the check, by name.
std::vector<QByteArray> OwnTemporaryFolders(const QByteArray& temp, const QByteArray& prefix) {
    std::vector<QByteArray> found;
    DIR* dir = ::opendir(temp.constData());
    if (dir == nullptr) {
        return found;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix) || name.size() != prefix.size() + 6) {
            continue;
        }
        const QByteArray path = temp + '/' + name;
        QString why;
        if (IsPrivateFolder(path, &why)) {
            found.push_back(path);
        }
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

// A private folder of this user under the temporary folder. Anyone can make a
// folder of that name there, so the name only finds it: it is taken only when
// the check passes, and a folder another user planted is passed over.
QByteArray TemporaryFolder(QString* error) {
    QByteArray temp = QFile::encodeName(QDir::tempPath());
    while (temp.size() > 1 && temp.endsWith('/')) {
        temp.chop(1);
    }
    const QByteArray prefix =
        QByteArray(kFolderName) + '-' + QByteArray::number(qulonglong(::geteuid())) + '.';
    std::vector<QByteArray> found = OwnTemporaryFolders(temp, prefix);
    if (!found.empty()) {
        return found.front();
    }
    QByteArray pattern = temp + '/' + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        *error = Refused(temp, ErrnoText(errno));
        return {};
    }
    // Two first starts at once each make one; both settle on the first by name,
    // and the other is removed while it is still empty.
    found = OwnTemporaryFolders(temp, prefix);
    if (found.empty()) {
        *error = Refused(pattern, QStringLiteral("作ったフォルダーが見つかりません"));
        return {};
    }
    if (found.front() != pattern) {
        ::rmdir(pattern.constData());
    }
    return found.front();
}

QByteArray FindFolder(const QByteArray& runtime, QString* error) {
    QString why;
    if (runtime.startsWith('/') && IsPrivateFolder(runtime, &why)) {
        const QByteArray own = OwnSubfolder(runtime, error);
        if (!own.isEmpty()) {
            return own;
        }
    }
    return TemporaryFolder(error);
}

}  // namespace

QString PrivateRuntimeFolder(QString* error) {
    // Looked up once and checked again at every use: a folder removed meanwhile
    // (a cleaner of the temporary folder) is looked up anew.
    static std::mutex mutex;
    static QByteArray known;
    static QByteArray knownFrom;
    const std::lock_guard lock(mutex);
    QString why;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray from = runtime + '\0' + QFile::encodeName(QDir::tempPath());
    if (known.isEmpty() || from != knownFrom || !IsPrivateFolder(known, &why)) {
        QString failed;
        known = FindFolder(runtime, &failed);
        knownFrom = from;
        if (known.isEmpty()) {
            if (error != nullptr) {
                *error = failed;
            }
            return {};
        }
    }
    return QFile::decodeName(known);
}

}  // namespace ob
