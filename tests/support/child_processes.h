#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace ob::test {

// A live process as /proc shows it: its parent, its name (what ps shows) and the
// processor time it has had, in clock ticks.
struct ProcessFacts {
    qint64 pid = 0;
    qint64 parent = 0;
    QString name;
    qint64 cpuTicks = 0;
};

// Nothing for a process that has gone or is a zombie.
inline std::optional<ProcessFacts> Facts(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray text = stat.readAll();
    // The name is in parentheses and may hold blanks and parentheses itself.
    const qsizetype open = text.indexOf('(');
    const qsizetype close = text.lastIndexOf(')');
    if (open < 0 || close < open) {
        return std::nullopt;
    }
    // From the state on: state ppid pgrp session tty tpgid flags minflt cminflt
    // majflt cmajflt utime stime ...
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 13 || fields[0] == "Z") {
        return std::nullopt;
    }
    return ProcessFacts{pid, fields[1].toLongLong(),
                        QString::fromUtf8(text.mid(open + 1, close - open - 1)),
                        fields[11].toLongLong() + fields[12].toLongLong()};
}

// The live children of `parent`.
inline std::vector<ProcessFacts> ChildProcesses(qint64 parent) {
    std::vector<ProcessFacts> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) {
            continue;
        }
        const std::optional<ProcessFacts> facts = Facts(pid);
        if (facts && facts->parent == parent) {
            found.push_back(*facts);
        }
    }
    return found;
}

}  // namespace ob::test
