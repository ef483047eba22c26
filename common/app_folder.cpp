#include "common/app_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <climits>

namespace ob {

namespace {

// Room left under PATH_MAX for the longest name the application puts after its
// folder ("/mark/ﾅﾁｭﾗﾙ.bmp" is 22 bytes) and for the temporary name of a save.
constexpr qsizetype kRoomForFileNames = 64;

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

QString ApplicationFolder() {
    return ApplicationFolderOf(QCoreApplication::applicationFilePath());
}

}  // namespace ob
