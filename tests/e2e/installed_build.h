#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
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

class Desktop;

// The installed application as a fresh user starts it at a desktop: the build
// installed into work/prefix, started in work/home (SetUpFreshUser) with ALSA's
// null device as its only sound, and its score window once it shows.
struct StartedApplication {
    InstalledBuild installed;
    std::unique_ptr<QProcess> process;  // null when it did not start
    std::uint32_t scoreWindow = 0;      // 0 when none showed within the time
};

// Fills in as much as came about; `error` says why the rest did not.
StartedApplication InstallAndStartApplication(const Desktop& desktop, const QString& work,
                                              int timeoutMs, QString* error);

// Whether the player process `pid` plays `playFile`: started on it, or a standby it
// was handed to, whose window then names the file.
bool PlayerPlaysFile(const Desktop& desktop, qint64 pid, const QString& playFile);

}  // namespace ob::e2e
