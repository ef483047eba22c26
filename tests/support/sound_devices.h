#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <utility>

#include "tests/support/test_files.h"

namespace ob::test {

// The sound device that a player started by a test finds, chosen through the sound
// libraries' own settings, written into `folder`: no sound server answers (and none
// is started), and ALSA's default device is `pcm`, the body of an ALSA pcm
// definition. `type null` takes the sound at its own pace on any machine, card or
// none; `type pulse server "unix:..."` reaches one server through ALSA's plugin.
// The variables to set, or none when the files cannot be written.
inline QList<std::pair<QString, QString>> AlsaOnlySound(const QString& folder,
                                                        const QByteArray& pcm) {
    const QDir dir(folder);
    const QString config = dir.absoluteFilePath(QStringLiteral("alsa-only.conf"));
    const QString client = dir.absoluteFilePath(QStringLiteral("alsa-only-client.conf"));
    if (!WriteBytes(config, "pcm.!default {\n" + pcm + "\n}\n") ||
        !WriteBytes(client, "autospawn = no\n")) {
        return {};
    }
    return {{QStringLiteral("ALSA_CONFIG_PATH"), config},
            {QStringLiteral("PULSE_SERVER"),
             QStringLiteral("unix:") + dir.absoluteFilePath(QStringLiteral("no-server"))},
            {QStringLiteral("PULSE_CLIENTCONFIG"), client}};
}

inline bool UseAlsaOnlySound(QProcessEnvironment* env, const QString& folder,
                             const QByteArray& pcm) {
    const auto variables = AlsaOnlySound(folder, pcm);
    for (const auto& [name, value] : variables) {
        env->insert(name, value);
    }
    return !variables.isEmpty();
}

// The same for the players that this test process starts.
inline bool UseAlsaOnlySoundHere(const QString& folder, const QByteArray& pcm) {
    const auto variables = AlsaOnlySound(folder, pcm);
    for (const auto& [name, value] : variables) {
        qputenv(name.toLocal8Bit().constData(), value.toLocal8Bit());
    }
    return !variables.isEmpty();
}

// Whether process `pid` has ALSA's null device open, so its audio thread runs: that
// device holds /dev/null open for writing, beside the standard streams.
inline bool HoldsNullSoundDevice(qint64 pid) {
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    const QStringList descriptors = QDir(proc + QStringLiteral("fd")).entryList(QDir::System);
    return std::any_of(descriptors.begin(), descriptors.end(), [&](const QString& fd) {
        if (fd.toInt() <= 2 ||
            QFileInfo(proc + QStringLiteral("fd/") + fd).symLinkTarget() != u"/dev/null") {
            return false;
        }
        QFile info(proc + QStringLiteral("fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly)) {
            return false;
        }
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (line.startsWith("flags:")) {
                return (line.mid(6).trimmed().toInt(nullptr, 8) & 3) != 0;  // O_WRONLY, O_RDWR
            }
        }
        return false;
    });
}

}  // namespace ob::test
