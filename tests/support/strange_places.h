#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>

namespace ob::test {

// A named pipe made at a path, optionally with a writer that holds it open and
// never writes: then an open for reading returns at once and a read waits for
// ever. The writer is closed with the object.
class NamedPipe {
  public:
    NamedPipe(const QString& path, bool silentWriter) {
        const QByteArray native = QFile::encodeName(path);
        m_made = ::mkfifo(native.constData(), 0600) == 0;
        if (m_made && silentWriter) {
            // Read and write: the open does not wait for a reader.
            m_writer = ::open(native.constData(), O_RDWR | O_CLOEXEC);
            m_made = m_writer >= 0;
        }
    }
    ~NamedPipe() { CloseWriter(); }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    bool made() const { return m_made; }
    void CloseWriter() {
        if (m_writer >= 0) {
            ::close(m_writer);
            m_writer = -1;
        }
    }

  private:
    bool m_made = false;
    int m_writer = -1;
};

// The uid the tests give files to when they need another user's file.
inline constexpr uid_t kAnotherUser = 4001;

// Gives the file or folder to kAnotherUser; false where that is not permitted
// (only root may).
inline bool GiveToAnotherUser(const QString& path) {
    return ::chown(QFile::encodeName(path).constData(), kAnotherUser, kAnotherUser) == 0;
}

// Adds mode bits (S_IWGRP, S_IWOTH) to what the file or folder has.
inline bool AddModeBits(const QString& path, mode_t bits) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    return ::stat(native.constData(), &info) == 0 &&
           ::chmod(native.constData(), (info.st_mode & 07777) | bits) == 0;
}

}  // namespace ob::test
