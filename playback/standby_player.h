#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>

#include "platform/process_start.h"

namespace ob {

class StandbyLink;

struct StandbyOptions {
    // A standby that has not taken the play file in this time is ended, and the
    // player starts as usual: never silence.
    std::chrono::milliseconds answerWait{80};
    // How long after a use the next standby starts, so that it loads while the
    // player that was just started has the machine to itself.
    std::chrono::milliseconds idleDelay{400};
};

// One ORFA.EXE of the application's, started ahead of time with everything loaded
// and no window shown, which takes the next play file over at once; at most one.
// It ends with this object, or with the application by whatever way it ends.
class StandbyPlayer final : public QObject {
  public:
    StandbyPlayer(ProcessStarter& processes, QString bundledPlayer, StandbyOptions options = {});
    ~StandbyPlayer() override;

    // Whether `playerPath` is the bundled player itself, by its canonical path: a
    // player the user configured is always started as configured.
    bool Serves(const QString& playerPath) const;
    // Starts a standby once the idle delay has passed, unless one is there.
    void PrepareLater();
    // Hands `playFile` to the standby; true when it plays it. A standby that is not
    // ready (still loading), or fails in any way, is ended, and false means the
    // player must be started as usual.
    bool HandOver(const QString& playFile);

  private:
    void Prepare();
    void End();

    ProcessStarter& m_processes;
    const QString m_bundledPlayer;
    const StandbyOptions m_options;
    QTimer m_later;
    std::unique_ptr<StandbyLink> m_link;
    qint64 m_pid = 0;
    bool m_ready = false;
};

}  // namespace ob
