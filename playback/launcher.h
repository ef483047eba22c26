#pragma once

#include <QString>
#include <QStringView>

#include "kit/message_boxes.h"
#include "platform/process_start.h"
#include "platform/window_messaging.h"
#include "playback/player.h"
#include "playback/standby_player.h"

namespace ob {

inline constexpr QStringView kPlayerPathMessage =
    u"Orfa本体（Orfa.exe）のパスが正しく設定されていません。メニューを開いて設定を行って下さい。";

// True when the last eight characters are exactly "ORFA.EXE".
bool PlayerPathAccepted(const QString& playerPath);

// The launch steps on the platform's window messaging and process start. With a
// standby, the bundled player is handed the play file instead of being started.
class PlayerLauncher final : public Player {
  public:
    PlayerLauncher(WindowMessenger& windows, ProcessStarter& processes, MessageBoxes& messages,
                   StandbyPlayer* standby = nullptr);

    void LaunchPlayer(const QString& playerPath, const QString& playFilePath) override;
    void ClosePlayerOnce() override;

  private:
    void ReportStartFailure(const QString& playerPath, const QString& reason);

    WindowMessenger& m_windows;
    ProcessStarter& m_processes;
    MessageBoxes& m_messages;
    StandbyPlayer* m_standby;
};

}  // namespace ob
