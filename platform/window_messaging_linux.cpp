#include "platform/window_messaging.h"
#include "platform/window_messaging_composite.h"
#include "platform/window_messaging_local.h"
#include "platform/window_messaging_x11.h"

namespace ob {

// The close channel comes first: it reaches the bundled player on any Qt platform,
// and its answer comes when the player has ended. The X11 lookup by class serves any
// other player on an X display, and ours when its channel could not be opened.
std::unique_ptr<WindowMessenger> CreatePlatformWindowMessenger() {
    std::vector<std::unique_ptr<WindowMessenger>> parts;
    parts.push_back(CreateLocalWindowMessenger(QString()));
    parts.push_back(CreateX11WindowMessenger(QString()));
    return CreateCompositeWindowMessenger(std::move(parts));
}

}  // namespace ob
