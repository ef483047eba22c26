#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QMutex>
#include <QSet>
#include <cerrno>
#include <utility>

#include "common/file_lock.h"

namespace ob {

namespace {

// A file can be removed between its open and its lock: a few fresh tries.
constexpr int kLockAttempts = 10;

// flock tells the locks of two opens in one process apart as it does those of
// two processes; the locks this process holds are known here by path instead.
QMutex g_mutex;
QSet<QString> g_held;

bool HeldHere(const QString& path) {
    const QMutexLocker locker(&g_mutex);
    return g_held.contains(path);
}

// Opened without following a link and without waiting on a pipe.
int OpenLockFile(const QString& path, int flags, mode_t mode = 0) {
    return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                  mode);
}

bool IsRegular(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Whether the open `fd` is still the file at `path`, not one removed meanwhile.
bool IsStillAt(int fd, const QString& path) {
    struct stat open {};
    struct stat there {};
    return ::fstat(fd, &open) == 0 && ::lstat(QFile::encodeName(path).constData(), &there) == 0 &&
           open.st_dev == there.st_dev && open.st_ino == there.st_ino;
}

int Flock(int fd, int operation) {
    int result = 0;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

FileLock::FileLock(QString path) : m_path(std::move(path)) {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        const int fd = OpenLockFile(m_path, O_RDWR | O_CREAT, S_IRUSR | S_IWUSR);
        if (fd < 0) {
            return;
        }
        if (!IsRegular(fd)) {
            ::close(fd);
            return;
        }
        // Another process holds it only for a moment, to remove a lock file it
        // found free; waiting for that is safe.
        if (Flock(fd, LOCK_EX) == 0 && IsStillAt(fd, m_path)) {
            m_fd = fd;
            const QMutexLocker locker(&g_mutex);
            g_held.insert(m_path);
            return;
        }
        ::close(fd);
    }
}

FileLock::~FileLock() {
    if (m_fd < 0) {
        return;
    }
    {
        const QMutexLocker locker(&g_mutex);
        g_held.remove(m_path);
    }
    // Removed while still held, so no other process takes a free lock file for
    // a dead run's.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
}

bool LockedElsewhere(const QString& path) {
    if (HeldHere(path)) {
        return false;
    }
    const int fd = OpenLockFile(path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    const bool locked = IsRegular(fd) && Flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

void RemoveIfUnlocked(const QString& path) {
    if (HeldHere(path)) {
        return;
    }
    const int fd = OpenLockFile(path, O_RDONLY);
    if (fd < 0) {
        return;
    }
    if (IsRegular(fd) && Flock(fd, LOCK_EX | LOCK_NB) == 0 && IsStillAt(fd, path)) {
        ::unlink(QFile::encodeName(path).constData());
    }
    ::close(fd);
}

}  // namespace ob
