/*
 * Runs a private headless weston for tests and finds processes by executable and runtime folder.
 * Start spawns the compositor on a socket name of its own, then polls until that socket takes a
 * connection, the process ends or time runs out. The process id it stores is what Stop, Pause and
 * Resume act on; it is -1 again once the child has been collected or could not be spawned. The
 * destructor calls Stop, so the server does not outlive its object.
 */
#include "wayland_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstring>

#include "tests/support/poll_until.h"

extern char** environ;

namespace ob::test {
namespace {

constexpr int kStartTimeoutMs = 20000;

QString RuntimeFolder() {
    return QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
}

// Tries a real connection, because a socket file can exist before anyone listens on it or after
// its owner has gone.
bool Accepts(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, so a name exactly as long as sun_path is
    // refused too.
    if (name.size() >= qsizetype(sizeof address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected =
        fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return connected;
}

// Success also reaps the child, so its pid must not be signalled or waited for afterwards.
bool Exited(pid_t pid, int waitMs) {
    return WaitUntil([pid] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, waitMs);
}

}  // namespace

PrivateWaylandServer::~PrivateWaylandServer() {
    Stop();
}

bool PrivateWaylandServer::Start(QString* error) {
    static std::atomic<int> started{0};
    const QString folder = RuntimeFolder();
    if (folder.isEmpty()) {
        *error = QStringLiteral("XDG_RUNTIME_DIR is not set");
        return false;
    }
    // Pid and counter keep names apart between test processes and between starts within one: the
    // second start in process 4242 gives wayland-ob-4242-2.
    m_socket = QStringLiteral("wayland-ob-%1-%2").arg(::getpid()).arg(++started);
    const QString socketPath = QDir(folder).filePath(m_socket);
    const QByteArray log =
        QFile::encodeName(QDir(folder).filePath(m_socket + QStringLiteral(".log")));
    const QByteArray socketOption = "--socket=" + m_socket.toLocal8Bit();
    // Headless, with the kiosk shell, which starts no helper clients of its own.
    const char* argv[] = {"weston",
                          "--backend=headless-backend.so",
                          "--shell=kiosk-shell.so",
                          "--no-config",
                          "--idle-time=0",
                          socketOption.constData(),
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // File actions run in the order added, so standard error joins the log only once descriptor 1
    // has been opened on it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned =
        posix_spawnp(&m_pid, "weston", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, which is why strerror gets the result and not
    // errno.
    if (spawned != 0) {
        m_pid = -1;
        *error = QStringLiteral("weston did not start: %1").arg(std::strerror(spawned));
        return false;
    }
    bool ended = false;
    const bool up = WaitUntil(
        [&] {
            if (Accepts(socketPath)) {
                return true;
            }
            ended = ::waitpid(m_pid, nullptr, WNOHANG) == m_pid;
            return ended;
        },
        kStartTimeoutMs);
    // Must come before the test of up, since the wait also returns true when the child has ended.
    if (ended) {
        m_pid = -1;
        QFile file(QFile::decodeName(log));
        file.open(QIODevice::ReadOnly);
        *error = QStringLiteral("weston ended: ") + QString::fromLocal8Bit(file.readAll());
        return false;
    }
    if (up) {
        return true;
    }
    *error = QStringLiteral("weston did not open %1").arg(socketPath);
    Stop();
    return false;
}

void PrivateWaylandServer::Stop() {
    if (m_pid <= 0) {
        return;
    }
    // A stopped process would not act on SIGTERM until continued, and the wait below would run
    // out.
    Resume();
    ::kill(m_pid, SIGTERM);
    if (!Exited(m_pid, 3000)) {
        ::kill(m_pid, SIGKILL);
        Exited(m_pid, 3000);
    }
    m_pid = -1;
}

void PrivateWaylandServer::Pause() {
    if (m_pid > 0 && !m_paused) {
        m_paused = ::kill(m_pid, SIGSTOP) == 0;
    }
}

void PrivateWaylandServer::Resume() {
    if (m_pid > 0 && m_paused) {
        ::kill(m_pid, SIGCONT);
        m_paused = false;
    }
}

std::vector<qint64> ProcessesOf(const QString& executable, const QString& runtimeFolder) {
    // Compared with whole entries of the zero-separated environment, so /run/a does not match a
    // process using /run/ab.
    const QByteArray wanted = "XDG_RUNTIME_DIR=" + QFile::encodeName(runtimeFolder);
    std::vector<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid) {
            continue;
        }
        // An ended process that nobody reaped yet has no executable any more.
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (exe != executable) {
            continue;
        }
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environment.open(QIODevice::ReadOnly) &&
            environment.readAll().split('\0').contains(wanted)) {
            found.push_back(pid);
        }
    }
    return found;
}

}  // namespace ob::test
