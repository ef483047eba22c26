/*
 * Judges by owner and mode bits whether another user could change a program file or the folder
 * holding it, answering with a Japanese refusal or nullopt. Both public checks take the file first
 * and its folder second, so the file's problem is reported when both have one. They differ in
 * whether the file's bits come from its path or an open descriptor.
 */
#include "common/code_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ob {

namespace {

// Why a file or folder with these owner and mode bits is not a safe place.
std::optional<QString> Problem(const struct stat& info, const QString& shown, bool folder) {
    const QString what = folder ? QStringLiteral("フォルダー") : QStringLiteral("ファイル");
    const uid_t user = ::geteuid();
    if (info.st_uid != user && info.st_uid != 0) {
        return QStringLiteral(
                   "%1「%2」は別のユーザー（uid %3）のものなので、"
                   "中のプログラムを実行しません。")
            .arg(what, shown)
            .arg(info.st_uid);
    }
    // Either bit is enough: 0775 is refused for its group bit, 0755 passes.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return QStringLiteral(
                   "%1「%2」は他のユーザーも書き換えられるため、"
                   "中のプログラムを実行しません（chmod go-w で直せます）。")
            .arg(what, shown);
    }
    return std::nullopt;
}

std::optional<QString> FolderProblem(const QString& path) {
    // The folder the file really is in, when it is reached through a link.
    const QString real = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty when the file does not exist; the path as given then names the
    // folder.
    const QString folder = QFileInfo(real.isEmpty() ? path : real).absolutePath();
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0) {
        return std::nullopt;
    }
    return Problem(info, QDir::toNativeSeparators(folder), true);
}

}  // namespace

std::optional<QString> CodePlaceProblem(const QString& path) {
    struct stat info {};
    // stat follows links, so the target's owner and mode are judged, not the link's own.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    if (std::optional<QString> problem = Problem(info, QDir::toNativeSeparators(path), false)) {
        return problem;
    }
    return FolderProblem(path);
}

std::optional<QString> OpenCodePlaceProblem(int fd, const QString& path) {
    struct stat info {};
    // An open descriptor cannot mean "nothing there", so failure here refuses.
    if (::fstat(fd, &info) != 0) {
        return QStringLiteral("ファイル「%1」を調べられません。")
            .arg(QDir::toNativeSeparators(path));
    }
    if (std::optional<QString> problem = Problem(info, QDir::toNativeSeparators(path), false)) {
        return problem;
    }
    return FolderProblem(path);
}

}  // namespace ob
