#pragma once

#include <QProcess>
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

}  // namespace ob::test
