#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace ob::test {

// The whole content of a file; "<unreadable>" when it cannot be opened, so that a
// missing file never compares equal to an expected empty one.
inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Lines each ended by CR LF, as every text file of the application is written.
inline QByteArray CrLfLines(const QList<QByteArray>& lines) {
    QByteArray bytes;
    for (const QByteArray& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

}  // namespace ob::test
