#pragma once

#include <QString>
#include <QStringView>

namespace ob {

// The external player as the windows see it.
class Player {
  public:
    virtual ~Player() = default;
    // The launch steps: path check (with its message), closing every running player
    // window, starting the player on the play file.
    virtual void LaunchPlayer(const QString& playerPath, const QString& playFilePath) = 0;
    // One lookup of the player window and one close message to what it found.
    virtual void ClosePlayerOnce() = 0;
};

inline constexpr QStringView kPlayerWindowClass = u"CN_ORFA";
inline constexpr QStringView kPlayerWindowClassInLoop = u"CN_orfa";
inline constexpr QStringView kPlayerFileName = u"ORFA.EXE";

}  // namespace ob
