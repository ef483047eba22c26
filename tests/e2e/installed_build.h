#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace ob::e2e {

// This build as a user installs it: `cmake --install` into a prefix.
struct InstalledBuild {
    QString prefix;
    // The program prefix/bin/orfa-beginner leads to, and the application folder
    // it lies in (with ORFA.EXE, the preview's module and the picture folders).
    QString program;
    QString appFolder;
};

// Installs the build into `prefix`; nullopt (and `error`) when the install failed
// or left no program to start.
std::optional<InstalledBuild> InstallBuild(const QString& prefix, QString* error);

// The command line of a desktop entry's Exec key as a desktop runs it, split
// into words with their quotes removed ("/p a/x" %F is two words); empty (and
// `error`) when the file cannot be read or has no Exec key.
QStringList DesktopEntryCommand(const QString& entryPath, QString* error);

}  // namespace ob::e2e
