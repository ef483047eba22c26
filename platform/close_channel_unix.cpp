#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>
#include <string_view>
#include <vector>

#include "common/runtime_folder.h"
#include "platform/close_channel.h"

namespace ob {
namespace {

// A client writes its request right after connecting; one that says nothing in this
// time is dropped, so that it holds up the next one no longer than that.
constexpr int kRequestWaitMs = 250;
// Longer than any request; a client that writes more is not one of ours.
constexpr qint64 kRequestMaxBytes = 64;

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

QString FileClass(const QString& windowClass) {
    if (windowClass.isEmpty() || windowClass.contains(u'/') || windowClass.contains(QChar(0))) {
        return {};
    }
    return windowClass.toLower();
}

}  // namespace

QString CloseChannelFolder() {
    return PrivateRuntimeFolder();
}

QString CloseChannelPath(const QString& folder, const QString& windowClass, qint64 pid) {
    const QString name = FileClass(windowClass);
    if (name.isEmpty()) {
        return {};
    }
    return QDir(folder).filePath(name + u'.' + QString::number(pid));
}

CloseChannelEntries ListCloseChannel(const QString& folder, const QString& windowClass,
                                     std::chrono::steady_clock::time_point clearUntil,
                                     std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    const QString name = FileClass(windowClass);
    CloseChannelEntries entries;
    // No folder is no channel, never the current folder.
    if (name.isEmpty() || folder.isEmpty()) {
        return entries;
    }
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr) {
        return entries;
    }
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    const uid_t user = ::geteuid();
    bool clearing = clearUntil > Clock::now();
    // Listed whole and matched here: a class may hold characters that a name filter
    // would take for wildcards. The number is looked at first, in bytes, so that a
    // folder of many other files costs little more than its listing.
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view file(entry->d_name);
        const std::size_t dot = file.rfind('.');
        if (dot == std::string_view::npos || dot == 0 || !AllDigits(file.substr(dot + 1)) ||
            QFile::decodeName(QByteArray(file.data(), qsizetype(dot)))
                    .compare(name, Qt::CaseInsensitive) != 0) {
            continue;
        }
        if (entry->d_type == DT_SOCK) {
            entries.endpoints.push_back(prefix + QFile::decodeName(entry->d_name));
            continue;
        }
        if (entry->d_type == DT_DIR) {
            continue;
        }
        struct stat facts {};
        if (::fstatat(::dirfd(dir), entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISDIR(facts.st_mode)) {
            continue;
        }
        if (S_ISSOCK(facts.st_mode)) {
            entries.endpoints.push_back(prefix + QFile::decodeName(entry->d_name));
            continue;
        }
        if (facts.st_uid != user) {
            continue;
        }
        // The clock is read once per stray: a folder of them is what costs the time.
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            break;
        }
        clearing = clearing && now < clearUntil;
        if (!clearing || ::unlinkat(::dirfd(dir), entry->d_name, 0) != 0) {
            entries.strays.push_back(prefix + QFile::decodeName(entry->d_name));
        }
    }
    ::closedir(dir);
    entries.endpoints.sort();
    return entries;
}

// The channel's thread. QLocalServer and QLocalSocket are used in their blocking
// form, waiting in poll() beside a pipe that wakes the thread for its end: an event
// loop cannot run before the program's QCoreApplication exists.
class CloseChannel::Worker final : public QThread {
  public:
    Worker(QString path, Handler handler)
        : m_path(std::move(path)),
          m_pathBytes(QFile::encodeName(m_path)),
          m_handler(std::move(handler)) {}

    ~Worker() override {
        if (isRunning()) {
            Wake(kWakeToEnd);
            wait();
        }
        for (const int fd : m_wake) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void Open() {
        if (::pipe2(m_wake, O_CLOEXEC) != 0) {
            m_error = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        std::future<QString> opened = m_opened.get_future();
        start();
        m_error = opened.get();
        m_listening = m_error.isEmpty();
        if (!m_listening) {
            wait();
        }
    }

    void SetHandler(Handler handler) {
        const std::lock_guard lock(m_handlerMutex);
        m_handler = std::move(handler);
    }

    void Withdraw() {
        if (!m_withdrawn.exchange(true)) {
            ::unlink(m_pathBytes.constData());
        }
    }

    void Answer() {
        Withdraw();
        Wake(kWakeToAnswer);
    }

    void Fail(QString error) { m_error = std::move(error); }

    bool listening() const { return m_listening; }
    const QString& path() const { return m_path; }
    const QString& error() const { return m_error; }

  protected:
    void run() override {
        QLocalServer server;
        // Bound under a name no client looks for and renamed once it listens: a
        // client that met the name between bind and listen would take the endpoint
        // for one left by a killed program and remove it.
        const QString pending = m_path + QStringLiteral(".new");
        // The process id is ours, so whatever already has these names is left over.
        QLocalServer::removeServer(pending);
        if (!server.listen(pending)) {
            m_opened.set_value(server.errorString().isEmpty() ? QStringLiteral("listen failed")
                                                              : server.errorString());
            return;
        }
        if (::rename(QFile::encodeName(pending).constData(), m_pathBytes.constData()) != 0) {
            m_opened.set_value(
                QStringLiteral("rename: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            server.close();
            return;
        }
        m_opened.set_value(QString());

        std::vector<std::unique_ptr<QLocalSocket>> requesters;
        for (;;) {
            pollfd fds[2] = {{static_cast<int>(server.socketDescriptor()), POLLIN, 0},
                             {m_wake[0], POLLIN, 0}};
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready < 0) {
                break;
            }
            if (fds[1].revents != 0) {
                char wake[16];
                const ssize_t got = ::read(m_wake[0], wake, sizeof wake);
                if (got <= 0 || std::memchr(wake, kWakeToEnd, std::size_t(got)) != nullptr) {
                    break;
                }
                // The requesters learn that the program has let go of what it
                // held; the rest of its end is no one's wait.
                requesters.clear();
                continue;
            }
            if (!server.waitForNewConnection(0)) {
                continue;
            }
            while (QLocalSocket* accepted = server.nextPendingConnection()) {
                std::unique_ptr<QLocalSocket> socket(accepted);
                if (ReadRequest(*socket)) {
                    requesters.push_back(std::move(socket));
                    const std::lock_guard lock(m_handlerMutex);
                    if (m_handler) {
                        m_handler();
                    }
                }
            }
        }
        // The name goes before the connections close: a requester that sees its
        // connection end finds no endpoint left.
        Withdraw();
        server.close();
        requesters.clear();
    }

  private:
    static constexpr char kWakeToEnd = 'x';
    static constexpr char kWakeToAnswer = 'a';

    void Wake(char why) {
        while (::write(m_wake[1], &why, 1) < 0 && errno == EINTR) {
        }
    }

    static bool ReadRequest(QLocalSocket& socket) {
        QByteArray request;
        while (!request.endsWith('\n') && request.size() < kRequestMaxBytes) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kRequestWaitMs)) {
                break;
            }
            request += socket.read(kRequestMaxBytes - request.size());
        }
        return request == kCloseRequest;
    }

    const QString m_path;
    const QByteArray m_pathBytes;
    std::mutex m_handlerMutex;
    Handler m_handler;
    std::promise<QString> m_opened;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_withdrawn{false};
    bool m_listening = false;
    QString m_error;
};

CloseChannel::CloseChannel(const QString& folder, const QString& windowClass, Handler handler) {
    const QString path = CloseChannelPath(folder, windowClass, QCoreApplication::applicationPid());
    m_worker = std::make_unique<Worker>(path, std::move(handler));
    if (path.isEmpty()) {
        m_worker->Fail(QStringLiteral("no endpoint name for the class \"%1\"").arg(windowClass));
        return;
    }
    // The runtime folder is the user's own already; the subfolder is kept so too.
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        m_worker->Fail(QStringLiteral("cannot make the folder %1").arg(folder));
        return;
    }
    m_worker->Open();
}

CloseChannel::~CloseChannel() = default;

void CloseChannel::SetHandler(Handler handler) {
    m_worker->SetHandler(std::move(handler));
}

bool CloseChannel::isListening() const {
    return m_worker->listening();
}

QString CloseChannel::path() const {
    return m_worker->path();
}

QString CloseChannel::errorString() const {
    return m_worker->error();
}

void CloseChannel::Withdraw() {
    m_worker->Withdraw();
}

void CloseChannel::Answer() {
    if (m_worker->isRunning()) {
        m_worker->Answer();
    } else {
        m_worker->Withdraw();
    }
}

}  // namespace ob
