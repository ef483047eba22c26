#pragma once

#include <QString>
#include <QStringView>

namespace ob {

// A file of the application folder, addressed as the folder followed by a
// relative path that begins with a backslash ("\tyoi.txt", "\onpu\4.bmp").
// Backslashes become "/" so the same relative paths serve on Linux.
QString AppFile(const QString& appFolder, QStringView relativePath);

// The folder of the running executable.
QString ApplicationFolder();

}  // namespace ob
