/*
 * Presents several messengers as one. Both calls ask the parts in the order given and stop at the
 * first that answers true; a close request shares one time limit among them.
 */
#include "platform/window_messaging_composite.h"

#include <algorithm>

namespace ob {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class CompositeMessenger final : public WindowMessenger {
  public:
    explicit CompositeMessenger(std::vector<std::unique_ptr<WindowMessenger>> parts)
        : m_parts(std::move(parts)) {}

    bool CloseWindowOfClass(const QString& windowClass, milliseconds timeout) override {
        const Clock::time_point deadline = Clock::now() + timeout;
        for (const std::unique_ptr<WindowMessenger>& part : m_parts) {
            // Each part gets what the earlier ones left: of 500 ms with 200 ms spent, the next
            // gets 300. Past the deadline the value is held at zero, and the remaining parts are
            // still asked.
            const auto left =
                std::max(milliseconds::zero(),
                         std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
            if (part->CloseWindowOfClass(windowClass, left)) {
                return true;
            }
        }
        return false;
    }

    bool WindowOfClassExists(const QString& windowClass) override {
        return std::any_of(m_parts.begin(), m_parts.end(), [&](const auto& part) {
            return part->WindowOfClassExists(windowClass);
        });
    }

  private:
    std::vector<std::unique_ptr<WindowMessenger>> m_parts;
};

}  // namespace

std::unique_ptr<WindowMessenger> CreateCompositeWindowMessenger(
    std::vector<std::unique_ptr<WindowMessenger>> parts) {
    return std::make_unique<CompositeMessenger>(std::move(parts));
}

}  // namespace ob
