#include <algorithm>

#include "platform/window_messaging.h"
#include "platform/window_messaging_local.h"
#include "platform/window_messaging_x11.h"

namespace ob {
namespace {

using std::chrono::milliseconds;

// The close channel comes first: it reaches the bundled player on any Qt platform,
// and its answer comes when the player has ended. The X11 lookup by class serves any
// other player on an X display, and ours when its channel could not be opened; it
// gets what is left of the one timeout.
class LinuxMessenger final : public WindowMessenger {
  public:
    bool CloseWindowOfClass(const QString& windowClass, milliseconds timeout) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        if (m_local->CloseWindowOfClass(windowClass, timeout)) {
            return true;
        }
        const auto left = std::max(
            milliseconds::zero(),
            std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now()));
        return m_x11->CloseWindowOfClass(windowClass, left);
    }

  private:
    std::unique_ptr<WindowMessenger> m_local = CreateLocalWindowMessenger(QString());
    std::unique_ptr<WindowMessenger> m_x11 = CreateX11WindowMessenger(QString());
};

}  // namespace

std::unique_ptr<WindowMessenger> CreatePlatformWindowMessenger() {
    return std::make_unique<LinuxMessenger>();
}

}  // namespace ob
