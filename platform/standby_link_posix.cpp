/*
 * Builds and parses the handshake lines, and carries them over a connected pair of Unix stream
 * sockets. A stream keeps no message boundaries, so Send adds a newline and ReadLine cuts at one,
 * holding surplus bytes in m_pending for its next call. A failed send, a failed or empty read and
 * an overlong line set m_ended, which is never cleared; complete lines already buffered can still
 * be read after that.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "platform/standby_link.h"

namespace ob {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Longer than any line of ours, a path of PATH_MAX included.
constexpr qsizetype kLineMaxBytes = 16 * 1024;

constexpr QByteArrayView kReadyWord = "ready ";
constexpr QByteArrayView kPlayWord = "play ";

}  // namespace

QByteArray StandbyReadyLine() {
    return kReadyWord.toByteArray() + QByteArray(OB_BUILD_ID);
}

bool IsStandbyReadyOfThisBuild(const QByteArray& line) {
    return line == StandbyReadyLine();
}

QByteArray StandbyPlayLine(const QString& playFile) {
    return kPlayWord.toByteArray() + QFile::encodeName(playFile).toHex();
}

// The hex must survive decoding and re-encoding: "play 2f61" gives "/a", while "play 2f6" fails
// because re-encoded hex has an even length. Upper-case digits pass; a null byte is refused, since
// it would end the path early in system calls.
std::optional<QString> StandbyPlayFile(const QByteArray& line) {
    if (!line.startsWith(kPlayWord)) {
        return std::nullopt;
    }
    const QByteArray hex = line.mid(kPlayWord.size());
    const QByteArray path = QByteArray::fromHex(hex);
    // fromHex skips what is not a digit; a line of anything else is no path.
    if (path.isEmpty() || path.toHex() != hex.toLower() || path.contains('\0')) {
        return std::nullopt;
    }
    return QFile::decodeName(path);
}

StandbyLink::~StandbyLink() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

bool StandbyLink::OpenPair(int (&descriptors)[2], QString* error) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, descriptors) != 0) {
        if (error) {
            *error = QStringLiteral("socketpair: ") + QString::fromLocal8Bit(std::strerror(errno));
        }
        return false;
    }
    return true;
}

bool StandbyLink::Send(const QByteArray& line) {
    const QByteArray whole = line + '\n';
    qsizetype sent = 0;
    while (sent < whole.size()) {
        // MSG_NOSIGNAL: a standby that has died is a fallback, not a SIGPIPE.
        const ssize_t n = ::send(m_descriptor, whole.constData() + sent,
                                 std::size_t(whole.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            m_ended = true;
            return false;
        }
        sent += n;
    }
    return true;
}

std::optional<QByteArray> StandbyLink::ReadLine(milliseconds wait) {
    // Fixed once, so that interruptions and partial lines do not extend the wait.
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
        const qsizetype end = m_pending.indexOf('\n');
        if (end >= 0) {
            QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            return line;
        }
        // A path of 4096 bytes makes 8192 hex digits plus the five bytes of "play ", well within
        // the limit; a peer that sends more than the limit without a newline is treated as gone.
        if (m_ended || m_pending.size() > kLineMaxBytes) {
            m_ended = true;
            return std::nullopt;
        }
        // A negative timeout would make poll wait forever, so a passed deadline becomes zero,
        // which still picks up bytes already there.
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        pollfd fd{m_descriptor, POLLIN, 0};
        const int ready =
            ::poll(&fd, 1, static_cast<int>(std::max(milliseconds::zero(), left).count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            return std::nullopt;
        }
        char buffer[4096];
        const ssize_t n = ready < 0 ? -1 : ::recv(m_descriptor, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            m_ended = true;
            return std::nullopt;
        }
        m_pending.append(buffer, n);
    }
}

}  // namespace ob
