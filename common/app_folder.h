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

// Where the run keeps the files that belong beside the program: the settings file
// begin.ini and the play files. Both are `appFolder` itself where the user can
// write it (a source build, an install into the user's own prefix). Otherwise (a
// system-wide install) they are the user's own folders, so that every user of the
// machine has settings and play files of their own: the settings in
// $XDG_CONFIG_HOME/orfa-beginner, the play files in PrivateRuntimeFolder(), else
// in $XDG_CACHE_HOME/orfa-beginner. The user's folders are made when missing.
struct RunFileFolders {
    QString settings;
    QString play;
};
RunFileFolders RunFileFoldersOf(const QString& appFolder);

// Said when ApplicationFolder() is empty, before the application ends.
inline constexpr QStringView kNoApplicationFolderMessage =
    u"アプリケーションのフォルダーが分からないため、Orfaビギナーを起動できません。\n"
    u"フォルダーの名前を短くするなどして、もう一度起動してください。";

}  // namespace ob
