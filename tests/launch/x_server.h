#pragma once

#include <QElapsedTimer>
#include <QProcess>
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

    // Starts the server and, for WithWindowManager, waits until the manager runs.
    bool Start(Kind kind, const QString& workFolder, QString* error);
    QString display() const { return m_display; }

  private:
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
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

// Polls `condition` until it holds or `timeoutMs` have passed.
template <class Condition>
bool WaitUntil(Condition condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (condition()) {
            return true;
        }
        if (timer.elapsed() >= timeoutMs) {
            return false;
        }
        QThread::msleep(10);
    }
}
}  // namespace ob::test
