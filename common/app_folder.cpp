#include "common/app_folder.h"

#include <QCoreApplication>

namespace ob {

QString AppFile(const QString& appFolder, QStringView relativePath) {
    QString relative = relativePath.toString();
    relative.replace(u'\\', u'/');
    return appFolder + relative;
}

QString ApplicationFolder() {
    return QCoreApplication::applicationDirPath();
}

}  // namespace ob
