#include "platform/window_messaging.h"

namespace ob {
namespace {
class NullMessenger final : public WindowMessenger {
public:
    bool CloseWindowOfClass(const QString&, std::chrono::milliseconds) override { return false; }
    bool WindowOfClassExists(const QString&) override { return false; }
};
}  // namespace
std::unique_ptr<WindowMessenger> CreatePlatformWindowMessenger() {
    return std::make_unique<NullMessenger>();
}
}  // namespace ob
