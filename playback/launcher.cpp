#include "playback/launcher.h"

namespace ob {
bool PlayerPathAccepted(const QString&) { return false; }
PlayerLauncher::PlayerLauncher(WindowMessenger& windows, ProcessStarter& processes,
                               MessageBoxes& messages)
    : m_windows(windows), m_processes(processes), m_messages(messages) {}
void PlayerLauncher::LaunchPlayer(const QString&, const QString&) {}
void PlayerLauncher::ClosePlayerOnce() {}
}  // namespace ob
