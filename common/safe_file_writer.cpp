#include "common/safe_file_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

namespace ob {

namespace {

// Why a write of `size` bytes to `path` failed, in words the user can act on.
// It is worked out after the new file is gone, so that the free space it shows
// is what the disk has without it.
QString FailureReason(const QString& path, qint64 size, const QString& systemReason) {
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (target.isDir()) {
        return QStringLiteral("「%1」は同じ名前のフォルダーがあるため、書き込めません。")
            .arg(QDir::toNativeSeparators(path));
    }
    if (!folder.exists() || !folder.isDir()) {
        return QStringLiteral("保存先のフォルダー「%1」がありません。")
            .arg(QDir::toNativeSeparators(target.absolutePath()));
    }
    if (!folder.isWritable() || (target.exists() && !target.isWritable())) {
        return QStringLiteral("「%1」に書き込む権限がありません。")
            .arg(QDir::toNativeSeparators(path));
    }
    const QStorageInfo storage(folder.absoluteFilePath());
    if (storage.isValid() && storage.isReady() && storage.bytesAvailable() < size) {
        return QStringLiteral("ディスクの空き容量が足りないため、「%1」に書き込めません。")
            .arg(QDir::toNativeSeparators(path));
    }
    return QStringLiteral("「%1」に書き込めませんでした（%2）。")
        .arg(QDir::toNativeSeparators(path), systemReason);
}

}  // namespace

SafeFileWriter::SafeFileWriter(const QString& path) : m_path(path) {
    // A folder in the target's place could never be replaced; nothing is
    // written beside it.
    if (QFileInfo(path).isDir()) {
        Fail(QString());
        return;
    }
    m_file = std::make_unique<QSaveFile>(path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        Fail(m_file->errorString());
    }
}

SafeFileWriter::~SafeFileWriter() = default;

bool SafeFileWriter::isOpen() const {
    return !m_failed && !m_done && m_file != nullptr;
}

bool SafeFileWriter::Fail(const QString& systemReason) {
    if (!m_failed) {
        m_failed = true;
        m_systemReason = systemReason;
    }
    Discard();
    return false;
}

void SafeFileWriter::Discard() {
    // QSaveFile::cancelWriting only marks the file; the new file is removed when
    // the QSaveFile goes, and it should not hold disk space until then.
    m_file.reset();
}

bool SafeFileWriter::Append(QByteArrayView bytes) {
    if (!isOpen()) {
        return false;
    }
    m_size += bytes.size();
    if (m_file->write(bytes.data(), bytes.size()) != bytes.size()) {
        return Fail(m_file->errorString());
    }
    return true;
}

bool SafeFileWriter::Overwrite(qint64 offset, QByteArrayView bytes) {
    if (!isOpen()) {
        return false;
    }
    if (offset < 0 || offset + bytes.size() > m_size) {
        return Fail(QStringLiteral("書き込んだ範囲の外です"));
    }
    if (!m_file->seek(offset) || m_file->write(bytes.data(), bytes.size()) != bytes.size() ||
        !m_file->seek(m_size)) {
        return Fail(m_file->errorString());
    }
    return true;
}

FileResult SafeFileWriter::Commit() {
    if (m_done) {
        return {};
    }
    if (isOpen()) {
        // commit() puts the new file in place even when flushing its last
        // buffered bytes fails (a full disk), which would leave the file cut
        // short or empty; so the flush is checked while the old file can be kept.
        if (!m_file->flush()) {
            Fail(m_file->errorString());
        } else if (!m_file->commit()) {
            Fail(m_file->errorString());
        } else {
            m_done = true;
            m_file.reset();
            return {};
        }
    }
    return {FailureReason(m_path, m_size, m_systemReason)};
}

void SafeFileWriter::Cancel() {
    if (m_done) {
        return;
    }
    Fail(QStringLiteral("取り消されました"));
}

FileResult WriteFileSafely(const QString& path, QByteArrayView bytes) {
    SafeFileWriter writer(path);
    writer.Append(bytes);
    return writer.Commit();
}

}  // namespace ob
