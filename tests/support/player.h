/*
 * Stands in for the player and logs each launch and close in one ordered list, which count()
 * searches for exact matches, so a test can check what was started or closed and in which order.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "playback/player.h"

namespace ob::test {

// Records the launches and closings instead of touching real windows.
class ScriptedPlayer final : public Player {
  public:
    void LaunchPlayer(const QString& playerPath, const QString& playFilePath) override {
        launches.append(playerPath + u' ' + playFilePath);
        // Runs before the launch enters calls: a hook that closes the player leaves "close" ahead
        // of its "launch" there.
        if (onLaunch) {
            onLaunch(playerPath, playFilePath);
        }
        Record(QStringLiteral("launch ") + playerPath + u' ' + playFilePath);
    }
    void ClosePlayerOnce() override {
        ++closes;
        Record(QStringLiteral("close"));
    }
    int count(const QString& call) const { return int(calls.count(call)); }

    QStringList calls;     // "launch PLAYER PLAYFILE" and "close", in order
    QStringList launches;  // "PLAYER PLAYFILE"
    int closes = 0;
    std::function<void(const QString&)> onCall;
    std::function<void(const QString& playerPath, const QString& playFilePath)> onLaunch;

  private:
    void Record(const QString& call) {
        calls.append(call);
        if (onCall) {
            onCall(call);
        }
    }
};

}  // namespace ob::test
