#include "playback/launcher.h"

#include <chrono>
#include <optional>

#include "common/code_place.h"

namespace ob {
namespace {

using Clock = std::chrono::steady_clock;

// How long the closing before a start may take in all: a player that does not close
// must not keep the user waiting, let alone hang the application.
constexpr std::chrono::milliseconds kCloseLoopBound{2000};
// How long one close waits for the player to handle the message.
constexpr std::chrono::milliseconds kCloseOnceWait{2000};

constexpr QStringView kPlayerStartFailed = u"Orfa本体を起動できませんでした。";

}  // namespace

bool PlayerPathAccepted(const QString& playerPath) {
    return playerPath.endsWith(kPlayerFileName, Qt::CaseSensitive);
}

PlayerLauncher::PlayerLauncher(WindowMessenger& windows, ProcessStarter& processes,
                               MessageBoxes& messages, StandbyPlayer* standby)
    : m_windows(windows), m_processes(processes), m_messages(messages), m_standby(standby) {}

void PlayerLauncher::LaunchPlayer(const QString& playerPath, const QString& playFilePath) {
    if (!PlayerPathAccepted(playerPath)) {
        m_messages.Show(kPlayerPathMessage.toString(), MsgButtons::Ok, MsgIcon::None);
        return;
    }

    const Clock::time_point deadline = Clock::now() + kCloseLoopBound;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds::zero() ||
            !m_windows.CloseWindowOfClass(kPlayerWindowClassInLoop.toString(), left)) {
            break;
        }
    }

    if (const std::optional<QString> unsafe = CodePlaceProblem(playerPath)) {
        ReportStartFailure(playerPath, *unsafe);
        return;
    }
    QString reason;
    const bool bundled = m_standby != nullptr && m_standby->Serves(playerPath);
    if (!(bundled && m_standby->HandOver(playFilePath)) &&
        !m_processes.StartDetached(playerPath, playFilePath, &reason)) {
        ReportStartFailure(playerPath, reason);
    }
    // The next one loads while this player plays.
    if (bundled) {
        m_standby->PrepareLater();
    }
}

void PlayerLauncher::ReportStartFailure(const QString& playerPath, const QString& reason) {
    m_messages.Show(kPlayerStartFailed.toString() + u'\n' + playerPath + u'\n' + reason,
                    MsgButtons::Ok, MsgIcon::Warning);
}

void PlayerLauncher::ClosePlayerOnce() {
    m_windows.CloseWindowOfClass(kPlayerWindowClass.toString(), kCloseOnceWait);
}

}  // namespace ob
