#pragma once

#include <QString>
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

}  // namespace ob::e2e
