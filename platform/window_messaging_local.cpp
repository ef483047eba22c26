#include "platform/window_messaging_local.h"

#include <sys/stat.h>

#include <QFile>
#include <QLocalSocket>
#include <algorithm>

#include "platform/close_channel.h"

namespace ob {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A listening endpoint takes a connection at once, even from a busy program; the
// wait only matters when its queue is full, and then it must not hold up the lookup.
constexpr milliseconds kConnectWait{200};

int WaitMs(Clock::time_point deadline, milliseconds cap) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp(left, milliseconds::zero(), cap).count());
}

bool IsSocketFile(const QString& path) {
    struct stat facts {};
    return ::lstat(QFile::encodeName(path).constData(), &facts) == 0 && S_ISSOCK(facts.st_mode);
}

// Whether a program listens at `path`. A socket that refuses the connection has
// nobody listening: it was left by a program that was killed, and it goes. Other
// files that only look like endpoints are not ours to remove.
bool Connect(QLocalSocket& socket, const QString& path, Clock::time_point deadline) {
    socket.connectToServer(path);
    if (socket.waitForConnected(WaitMs(deadline, kConnectWait))) {
        return true;
    }
    if (socket.error() == QLocalSocket::ConnectionRefusedError && IsSocketFile(path)) {
        QFile::remove(path);
    }
    socket.abort();
    return false;
}

class LocalMessenger final : public WindowMessenger {
  public:
    explicit LocalMessenger(QString folder) : m_folder(std::move(folder)) {}

    bool CloseWindowOfClass(const QString& windowClass, milliseconds timeout) override {
        const Clock::time_point deadline = Clock::now() + timeout;
        for (const QString& path : CloseChannelEntries(Folder(), windowClass)) {
            QLocalSocket socket;
            if (!Connect(socket, path, deadline)) {
                continue;
            }
            socket.write(kCloseRequest);
            socket.waitForBytesWritten(WaitMs(deadline, timeout));
            // The program keeps the connection until it ends: its end is the answer.
            if (socket.state() != QLocalSocket::UnconnectedState) {
                socket.waitForDisconnected(WaitMs(deadline, timeout));
            }
            return true;
        }
        return false;
    }

    bool WindowOfClassExists(const QString& windowClass) override {
        const Clock::time_point deadline = Clock::now() + kConnectWait;
        for (const QString& path : CloseChannelEntries(Folder(), windowClass)) {
            QLocalSocket socket;
            if (Connect(socket, path, deadline)) {
                socket.abort();
                return true;
            }
        }
        return false;
    }

  private:
    QString Folder() const { return m_folder.isEmpty() ? CloseChannelFolder() : m_folder; }

    QString m_folder;
};

}  // namespace

std::unique_ptr<WindowMessenger> CreateLocalWindowMessenger(const QString& folder) {
    return std::make_unique<LocalMessenger>(folder);
}

}  // namespace ob
