#pragma once

#include <QProcess>
#include <QString>
#include <memory>

namespace ob::test {

// Ends a helper process a test started (a server, a window manager): asks first,
// then kills one that does not go, so a test never leaves one behind.
inline void StopProcess(std::unique_ptr<QProcess>& process) {
    if (!process || process->state() == QProcess::NotRunning) {
        return;
    }
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(3000);
    }
}

// Another process that holds the lock of a lock file, as a run still alive holds
// its own: a shell that takes it with flock(1) and then waits, one process to
// the end, so that a SIGKILL lets go of it.
inline std::unique_ptr<QProcess> HoldLockElsewhere(const QString& path) {
    auto holder = std::make_unique<QProcess>();
    holder->start(QStringLiteral("sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("exec 9>>\"$1\" && flock -x 9 && echo locked && exec sleep 600"),
                   QStringLiteral("sh"), path});
    while (holder->waitForReadyRead(30000)) {
        if (holder->readAllStandardOutput().contains("locked")) {
            return holder;
        }
    }
    return nullptr;
}

// Whether a process other than this one could take the lock at `path` now;
// flock(1) makes the file when it is missing.
inline bool FreeForAnotherProcess(const QString& path) {
    QProcess probe;
    probe.start(QStringLiteral("flock"),
                {QStringLiteral("--nonblock"), QStringLiteral("--conflict-exit-code"),
                 QStringLiteral("7"), path, QStringLiteral("true")});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

}  // namespace ob::test
