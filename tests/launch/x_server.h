#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThread>
#include <cstdint>
#include <memory>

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

// Tries `condition` until it holds or `timeoutMs` have passed, calling `pause`
// between tries.
template <class Condition, class Pause>
bool PollUntil(Condition condition, int timeoutMs, Pause pause) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (condition()) {
            return true;
        }
        if (timer.elapsed() >= timeoutMs) {
            return false;
        }
        pause();
    }
}

// Polls `condition` until it holds or `timeoutMs` have passed, without processing events.
template <class Condition>
bool WaitUntil(Condition condition, int timeoutMs) {
    return PollUntil(condition, timeoutMs, [] { QThread::msleep(10); });
}

// Process ids come round again: only a process still running `executable` is the one
// meant. An ended one that nobody has reaped yet has no executable any more.
bool ProcessRunsProgram(qint64 pid, const QString& executable);
}  // namespace ob::test
