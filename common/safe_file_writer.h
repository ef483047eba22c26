#pragma once

#include <QByteArrayView>
#include <QString>
#include <memory>

#include "common/file_result.h"

class QSaveFile;

namespace ob {

// Puts `bytes` at `path` whole or not at all: when any step fails (no folder,
// no permission, a full disk) the file that was there stays byte for byte.
FileResult WriteFileSafely(const QString& path, QByteArrayView bytes);

// A file written in blocks, for output that is made while it is written (audio,
// a long export). The blocks go to a new file beside the target, which replaces
// the target only on a Commit that succeeds; a writer dropped or cancelled before
// that leaves the old file as it was and no new file behind.
class SafeFileWriter {
  public:
    explicit SafeFileWriter(const QString& path);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Open and nothing has failed so far.
    bool isOpen() const;
    // Bytes appended so far.
    qint64 size() const { return m_size; }

    // After the first failure every later call does nothing and returns false;
    // Commit then reports that failure.
    bool Append(QByteArrayView bytes);
    // Writes over bytes appended earlier (a header whose sizes are known only at
    // the end); the next Append still goes to the end.
    bool Overwrite(qint64 offset, QByteArrayView bytes);

    // Replaces the target with what was written. A second Commit changes nothing.
    FileResult Commit();
    // Drops what was written, so the old file stays and Commit fails; after a
    // Commit that succeeded it does nothing.
    void Cancel();

  private:
    bool Fail(const QString& systemReason);
    void Discard();

    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
    qint64 m_size = 0;
    bool m_failed = false;
    bool m_done = false;
    QString m_systemReason;  // of the first failure
};

}  // namespace ob
