#include "common/app_folder.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <climits>

#include "common/runtime_folder.h"

namespace ob {

namespace {

// Room left under PATH_MAX for the longest name the application puts after its
// folder ("/mark/ﾅﾁｭﾗﾙ.bmp" is 22 bytes) and for the temporary name of a save.
constexpr qsizetype kRoomForFileNames = 64;

constexpr QStringView kUserFolderName = u"orfa-beginner";

QString UserFolder(QStandardPaths::StandardLocation location) {
    const QString folder =
        QDir(QStandardPaths::writableLocation(location)).filePath(kUserFolderName.toString());
    QDir().mkpath(folder);
    return folder;
}

}  // namespace

QString AppFile(const QString& appFolder, QStringView relativePath) {
    QString relative = relativePath.toString();
    relative.replace(u'\\', u'/');
    return appFolder + relative;
}

QString ApplicationFolderOf(const QString& executablePath) {
    // Qt answers an empty path when the kernel cannot name the executable (a
    // folder deeper than PATH_MAX); its folder would then be "" and every file
    // of the application would land in the file-system root.
    if (executablePath.isEmpty() || !QDir::isAbsolutePath(executablePath)) {
        return {};
    }
    const QFileInfo executable(executablePath);
    const QString folder = executable.absolutePath();
    if (QFile::encodeName(folder).size() + kRoomForFileNames > PATH_MAX) {
        return {};
    }
    if (!executable.isFile() || !QFileInfo(folder).isDir()) {
        return {};
    }
    return folder;
}

RunFileFolders RunFileFoldersOf(const QString& appFolder) {
    // The real user's permission, as the kernel will judge the writes: a
    // read-only file system counts as not writable, for root too.
    if (::access(QFile::encodeName(appFolder).constData(), W_OK) == 0) {
        return {appFolder, appFolder};
    }
    QString why;
    QString play = PrivateRuntimeFolder(&why);
    if (play.isEmpty()) {
        qWarning("%s", qPrintable(why));
        play = UserFolder(QStandardPaths::GenericCacheLocation);
        QFile::setPermissions(play, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return {UserFolder(QStandardPaths::GenericConfigLocation), play};
}

QString ApplicationFolder() {
    return ApplicationFolderOf(QCoreApplication::applicationFilePath());
}

}  // namespace ob
