#include "playback/standby_player.h"

#include <signal.h>

#include <QFileInfo>

#include "platform/standby_link.h"

namespace ob {

StandbyPlayer::StandbyPlayer(ProcessStarter& processes, QString bundledPlayer,
                             StandbyOptions options)
    : m_processes(processes), m_bundledPlayer(std::move(bundledPlayer)), m_options(options) {
    m_later.setSingleShot(true);
    connect(&m_later, &QTimer::timeout, this, &StandbyPlayer::Prepare);
}

// Closing the link is the standby's end: it exits as soon as it reads it.
StandbyPlayer::~StandbyPlayer() = default;

bool StandbyPlayer::Serves(const QString& playerPath) const {
    const QString bundled = QFileInfo(m_bundledPlayer).canonicalFilePath();
    return !bundled.isEmpty() && QFileInfo(playerPath).canonicalFilePath() == bundled;
}

void StandbyPlayer::PrepareLater() {
    if (!m_link) {
        m_later.start(m_options.idleDelay);
    }
}

void StandbyPlayer::Prepare() {
    if (m_link) {
        return;
    }
    int ends[2] = {-1, -1};
    if (!StandbyLink::OpenPair(ends, nullptr)) {
        return;
    }
    auto link = std::make_unique<StandbyLink>(ends[0]);
    const StandbyLink theirs(ends[1]);
    QString error;
    m_pid = m_processes.StartLinked(m_bundledPlayer, {QString::fromLatin1(kStandbyArgument)},
                                    theirs.descriptor(), &error);
    if (m_pid != 0) {
        m_link = std::move(link);
        m_ready = false;
    }
}

void StandbyPlayer::End() {
    // A standby that still holds its end of the link is alive, stopped or hung, so
    // its process id is still its own.
    if (m_link && !m_link->ended() && m_pid > 0) {
        ::kill(static_cast<pid_t>(m_pid), SIGKILL);
    }
    m_link.reset();
    m_pid = 0;
    m_ready = false;
}

bool StandbyPlayer::HandOver(const QString& playFile) {
    if (!m_link) {
        return false;
    }
    while (!m_ready) {
        const std::optional<QByteArray> line = m_link->ReadLine(std::chrono::milliseconds::zero());
        // Still loading (or stopped or hung while it loads): it goes, and the next
        // one starts afresh rather than be waited for.
        if (!line) {
            End();
            return false;
        }
        if (!IsStandbyReadyOfThisBuild(*line)) {
            End();
            return false;
        }
        m_ready = true;
    }
    if (!m_link->Send(StandbyPlayLine(playFile))) {
        End();
        return false;
    }
    const std::optional<QByteArray> answer = m_link->ReadLine(m_options.answerWait);
    if (!answer || *answer != kStandbyPlayingLine) {
        End();
        return false;
    }
    // From here it is an ordinary player, which the link no longer concerns.
    m_link.reset();
    m_pid = 0;
    m_ready = false;
    return true;
}

}  // namespace ob
