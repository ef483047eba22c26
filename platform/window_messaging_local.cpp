#include "platform/window_messaging_local.h"

#include <poll.h>
#include <sys/stat.h>

#include <QFile>
#include <QLocalSocket>
#include <algorithm>
#include <vector>

#include "platform/close_channel.h"

namespace ob {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A listening endpoint takes a connection at once, even from a busy program; the
// wait only matters when its queue is full, and then it must not hold up the lookup.
constexpr milliseconds kConnectWait{200};
// How long one program is given to end on a close request before the others get
// theirs. Our player ends in a few tens of milliseconds; one that is stopped or hung
// keeps the request queued and ends when it can.
constexpr milliseconds kEndWait{200};

milliseconds Left(Clock::time_point deadline) {
    return std::max(milliseconds::zero(),
                    std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
}

int WaitMs(Clock::time_point deadline, milliseconds cap) {
    return static_cast<int>(std::min(Left(deadline), cap).count());
}

bool IsSocketFile(const QString& path) {
    struct stat facts {};
    return ::lstat(QFile::encodeName(path).constData(), &facts) == 0 && S_ISSOCK(facts.st_mode);
}

// Whether a program listens at `path`. A socket that refuses the connection has
// nobody listening: it was left by a program that was killed, and it goes.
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

// Whether the other end has closed the connection, without waiting.
bool PeerHasEnded(QLocalSocket& socket) {
    pollfd fd{static_cast<int>(socket.socketDescriptor()), POLLIN, 0};
    if (fd.fd < 0 || socket.state() == QLocalSocket::UnconnectedState) {
        return true;
    }
    return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR)) != 0;
}

class LocalMessenger final : public WindowMessenger {
  public:
    explicit LocalMessenger(QString folder) : m_folder(std::move(folder)) {}

    // The endpoints are asked one after the other, each given kEndWait to end. One
    // that does not is remembered with its connection and passed over from then on:
    // its request is queued, and it is gone once that connection ends.
    bool CloseWindowOfClass(const QString& windowClass, milliseconds timeout) override {
        const Clock::time_point deadline = Clock::now() + timeout;
        ForgetEnded();
        // Strays are cleared first, with the whole time if need be: each is in the way
        // of every lookup, and a later lookup goes on where this one stopped.
        const CloseChannelEntries entries =
            ListCloseChannel(folder(), windowClass, deadline, deadline);
        for (const QString& path : entries.endpoints) {
            if (Clock::now() >= deadline) {
                break;
            }
            if (isAsked(path)) {
                continue;
            }
            auto socket = std::make_unique<QLocalSocket>();
            if (!Connect(*socket, path, deadline)) {
                continue;
            }
            socket->write(kCloseRequest);
            socket->waitForBytesWritten(WaitMs(deadline, kEndWait));
            // The program keeps the connection until it ends: its end is the answer.
            if (socket->state() == QLocalSocket::UnconnectedState ||
                socket->waitForDisconnected(WaitMs(deadline, kEndWait))) {
                return true;
            }
            m_asked.push_back({path, std::move(socket)});
        }
        return false;
    }

  private:
    struct Asked {
        QString path;
        std::unique_ptr<QLocalSocket> connection;
    };

    QString folder() const { return m_folder.isEmpty() ? CloseChannelFolder() : m_folder; }

    bool isAsked(const QString& path) const {
        return std::any_of(m_asked.begin(), m_asked.end(),
                           [&](const Asked& asked) { return asked.path == path; });
    }

    void ForgetEnded() {
        std::erase_if(m_asked, [](const Asked& asked) { return PeerHasEnded(*asked.connection); });
    }

    QString m_folder;
    // Programs asked to close that had not ended in their time.
    std::vector<Asked> m_asked;
};

}  // namespace

std::unique_ptr<WindowMessenger> CreateLocalWindowMessenger(const QString& folder) {
    return std::make_unique<LocalMessenger>(folder);
}

}  // namespace ob
