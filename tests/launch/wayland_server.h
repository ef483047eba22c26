#pragma once

#include <sys/types.h>

#include <QString>
#include <vector>

namespace ob::test {

// A private weston on its headless backend for one test program, its socket in the
// runtime folder of the test (XDG_RUNTIME_DIR, which CTest makes private to each
// test program). It is started with plain fork and exec, so a test can start it
// before its QGuiApplication connects to it.
class PrivateWaylandServer {
  public:
    PrivateWaylandServer() = default;
    ~PrivateWaylandServer();
    PrivateWaylandServer(const PrivateWaylandServer&) = delete;
    PrivateWaylandServer& operator=(const PrivateWaylandServer&) = delete;

    // Starts weston and waits until its socket takes connections.
    bool Start(QString* error);
    void Stop();
    // The value for WAYLAND_DISPLAY.
    QString socketName() const { return m_socket; }

    // A stopped compositor takes connections but answers nothing, so a client hangs
    // in its first round trip: in QGuiApplication's constructor, for a Qt program.
    void Pause();
    void Resume();

  private:
    pid_t m_pid = -1;
    bool m_paused = false;
    QString m_socket;
};

// The running processes of `executable` (a canonical path) whose XDG_RUNTIME_DIR is
// `runtimeFolder`: those this test program started, however they were started.
std::vector<qint64> ProcessesOf(const QString& executable, const QString& runtimeFolder);

}  // namespace ob::test
