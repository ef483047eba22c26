#pragma once

#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <cstring>

namespace ob::test {

// A tmpfs of `bytes` bytes on a folder, unmounted when the object goes. Mounting
// needs root or CAP_SYS_ADMIN; mounted() says whether it worked.
class SmallDisk {
  public:
    explicit SmallDisk(const QString& folder, qint64 bytes = 64 * 1024) : m_folder(folder) {
        QDir().mkpath(folder);
        const QByteArray path = QFile::encodeName(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    options.constData()) == 0) {
            m_mounted = true;
        } else {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    ~SmallDisk() { unmount(); }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool unmount() {
        if (m_mounted) {
            // Detached, so that a file a failed test left open cannot keep it mounted.
            m_mounted = ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH) != 0;
        }
        return !m_mounted;
    }
    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString folder() const { return m_folder; }

    qint64 bytesAvailable() const {
        QStorageInfo storage(m_folder);
        storage.refresh();
        return storage.bytesAvailable();
    }

    // Writes the file at `path` on the disk until the disk refuses another byte.
    bool Fill(const QString& path) const {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            return false;
        }
        const QByteArray page(4096, 'x');
        while (file.write(page) == page.size()) {
        }
        while (file.write("x", 1) == 1) {
        }
        file.close();
        return bytesAvailable() == 0;
    }

  private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
};

// A read-only view of `source` at `target`, undone when it goes. Root passes
// every permission check, so this is how a test makes a folder it cannot write.
class ReadOnlyBind {
  public:
    ReadOnlyBind() = default;
    ~ReadOnlyBind() {
        if (!m_target.isEmpty()) {
            ::umount2(m_target.constData(), MNT_DETACH);
        }
    }
    ReadOnlyBind(const ReadOnlyBind&) = delete;
    ReadOnlyBind& operator=(const ReadOnlyBind&) = delete;

    bool Mount(const QString& source, const QString& target) {
        const QByteArray from = QFile::encodeName(source);
        const QByteArray to = QFile::encodeName(target);
        if (::mount(from.constData(), to.constData(), nullptr, MS_BIND, nullptr) != 0) {
            return false;
        }
        m_target = to;
        return ::mount(nullptr, to.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) == 0;
    }

  private:
    QByteArray m_target;
};

}  // namespace ob::test
