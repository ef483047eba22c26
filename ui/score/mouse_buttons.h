#pragma once

#include <Qt>

namespace ob {

// The button codes the handlers take: 1 left, 2 right, 4 middle; 0 for any
// other button, which raises no handler.
constexpr int ButtonCode(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return 1;
        case Qt::RightButton:
            return 2;
        case Qt::MiddleButton:
            return 4;
        default:
            return 0;
    }
}

}  // namespace ob
