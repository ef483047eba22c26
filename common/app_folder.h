#pragma once

#include <QString>
#include <QStringView>

namespace ob {

// A file of the application folder, addressed as the folder followed by a
// relative path that begins with a backslash ("\tyoi.txt", "\onpu\4.bmp").
// Backslashes become "/" so the same relative paths serve on Linux.
QString AppFile(const QString& appFolder, QStringView relativePath);

// The folder of the running executable; empty when it cannot be determined.
QString ApplicationFolder();

// The folder of the executable at `executablePath`, or empty when that path is no
// sound ground for the application's files: empty or relative (the system could
// not tell where the executable is), not an existing file, or so long that the
// files of the folder would not fit under PATH_MAX.
QString ApplicationFolderOf(const QString& executablePath);

// Said when ApplicationFolder() is empty, before the application ends.
inline constexpr QStringView kNoApplicationFolderMessage =
    u"アプリケーションのフォルダーが分からないため、Orfaビギナーを起動できません。\n"
    u"フォルダーの名前を短くするなどして、もう一度起動してください。";

}  // namespace ob
