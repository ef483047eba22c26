#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/window_messaging.h"

namespace ob::test {

// Player windows that exist only here: `openWindows` of them close one per request;
// with `refusing` they stay and make every close wait its whole timeout (up to 50 ms),
// as a hung player does. Each request is recorded, and also put as "close CLASS" in
// a log shared with other fakes, when one is given.
class ScriptedWindowMessenger final : public WindowMessenger {
  public:
    explicit ScriptedWindowMessenger(QStringList* log = nullptr) : m_log(log) {}

    bool CloseWindowOfClass(const QString& windowClass,
                            std::chrono::milliseconds timeout) override {
        closeRequests.append(windowClass);
        timeouts.append(timeout);
        if (m_log) {
            m_log->append(QStringLiteral("close ") + windowClass);
        }
        if (refusing) {
            // A window that never closes costs its caller the wait, as a real one does.
            std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(50)));
            return true;
        }
        if (openWindows == 0) {
            return false;
        }
        --openWindows;
        return true;
    }

    int openWindows = 0;
    bool refusing = false;
    QStringList closeRequests;
    QList<std::chrono::milliseconds> timeouts;

  private:
    QStringList* m_log;
};

}  // namespace ob::test
