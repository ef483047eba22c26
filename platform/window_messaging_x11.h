#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/window_messaging.h"

namespace ob {

// The X11 messenger bound to one display name; an empty name means the DISPLAY of the
// environment, read again at every call. Each call opens and closes its own connection,
// so it works beside any Qt platform plugin and after the X server has gone.
std::unique_ptr<WindowMessenger> CreateX11WindowMessenger(const QString& displayName);

// Every live top-level client window whose WM_CLASS class part matches windowClass
// case-insensitively, in the order they are searched. Empty when no display answers.
std::vector<std::uint32_t> X11ClientWindowsOfClass(const QString& displayName,
                                                   const QString& windowClass);

}  // namespace ob
