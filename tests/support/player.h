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
        calls.append(QStringLiteral("launch ") + playerPath + u' ' + playFilePath);
        if (onCall) {
            onCall(calls.last());
        }
    }
    void ClosePlayerOnce() override {
        calls.append(QStringLiteral("close"));
        if (onCall) {
            onCall(calls.last());
        }
    }
    int Count(const QString& call) const { return int(calls.count(call)); }
    QStringList calls;
    std::function<void(const QString&)> onCall;
};

}  // namespace ob::test
