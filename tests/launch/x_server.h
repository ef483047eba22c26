#pragma once

#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "tests/support/poll_until.h"

namespace ob::test {

// A private Xvfb for one test program, optionally with the openbox window manager
// (which reparents every client into a frame) or with access control that refuses
// every client without the server's cookie.
class PrivateXServer {
  public:
    enum class Kind { Bare, WithWindowManager, RefusingClients };

    PrivateXServer() = default;
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Starts the server with a screen of `screen` pixels and, for
    // WithWindowManager, waits until the manager runs.
    bool Start(Kind kind, const QString& workFolder, QString* error,
               QSize screen = QSize(800, 600));
    QString display() const { return m_display; }

    // Ends the server at once, as a crash would: its socket and lock file stay behind.
    void Kill();
    // Starts the server again on the same display after Kill(), without a window manager.
    bool StartAgain(QString* error);
    qint64 serverPid() const { return m_server ? m_server->processId() : 0; }

  private:
    // Starts Xvfb on `number`; false when that number turned out to be taken.
    bool Launch(int number, QString* error);

    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    QStringList m_arguments;
    QString m_display;
};

// Whether a client without the server's cookie may connect to `display`.
bool DisplayAccepts(const QString& display);

// The _NET_WM_PID of a window, 0 when it has none.
qint64 WindowPid(const QString& display, std::uint32_t window);

// Whether the root window of `display` carries the property named `atomName`.
bool RootHasProperty(const QString& display, const char* atomName);

// What the test window wrote once its window was mapped.
struct WindowReport {
    qint64 pid = 0;
    QString executable;
    QString displayState;  // "mapped" or "no-display"
    QStringList argv;
};

// Waits until the report file exists and reads it; false after `timeoutMs`.
bool WaitForReport(const QString& path, int timeoutMs, WindowReport* report);

// Process ids come round again: only a process still running `executable` is the one
// meant. An ended one that nobody has reaped yet has no executable any more.
bool ProcessRunsProgram(qint64 pid, const QString& executable);
}  // namespace ob::test
