#pragma once

#include <QString>

namespace ob {

// An exclusive lock on a small file of its own, held for as long as the object
// lives, or the process: the system lets go of it at any death of the process, a
// SIGKILL too, so a lock that is held tells of a process still alive. Another
// process finds it held with LockedElsewhere. Not inherited by the programs
// this process starts.
class FileLock final {
  public:
    // Takes the lock, making the file (mode 0600) when it is missing.
    explicit FileLock(QString path);
    // Removes the file, then lets go of the lock.
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isHeld() const { return m_fd >= 0; }
    const QString& path() const { return m_path; }

  private:
    QString m_path;
    int m_fd = -1;
};

// Whether another process holds the lock of the file at `path`; false for a
// lock of this process's own, a missing file and anything but a regular file.
// Never waits.
bool LockedElsewhere(const QString& path);

// Removes the lock file at `path` when no process holds its lock and it is not
// one of this process's own; never waits.
void RemoveIfUnlocked(const QString& path);

}  // namespace ob
