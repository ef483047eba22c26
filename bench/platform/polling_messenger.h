#pragma once

#include <QString>
#include <memory>

#include "platform/window_messaging.h"

namespace ob::polling {

// The reference messenger of bench_window_messaging (see polling_messenger.cpp).
std::unique_ptr<WindowMessenger> CreatePollingX11WindowMessenger(const QString& displayName);

}  // namespace ob::polling
