#pragma once

#include <memory>
#include <vector>

#include "platform/window_messaging.h"

namespace ob {

// Several ways of reaching windows tried in turn: a window exists when any of them
// finds one, and a close goes to the first one found, within the one timeout.
std::unique_ptr<WindowMessenger> CreateCompositeWindowMessenger(
    std::vector<std::unique_ptr<WindowMessenger>> parts);

}  // namespace ob
