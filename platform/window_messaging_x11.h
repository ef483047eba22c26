#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/window_messaging.h"

namespace ob {

// The X11 messenger bound to one display name; an empty name means the DISPLAY of the
// environment, read again at every call. It keeps a connection of its own, apart from
// any Qt platform plugin, and opens it again when the server has gone or DISPLAY has
// changed. A close blocks on the window's events until it is gone or the time is up.
std::unique_ptr<WindowMessenger> CreateX11WindowMessenger(const QString& displayName);

// Every live top-level client window whose WM_CLASS class part matches windowClass
// case-insensitively, in the order they are searched. Empty when no display answers.
std::vector<std::uint32_t> X11ClientWindowsOfClass(const QString& displayName,
                                                   const QString& windowClass);

// Sends the close message to one window unless it is no longer a live client, and waits
// until it is destroyed or withdrawn, at most `timeout`. True when it is gone (a window
// that never existed or was already gone counts); false when it is still there, or when
// no display answers.
bool X11CloseWindow(const QString& displayName, std::uint32_t window,
                    std::chrono::milliseconds timeout);

}  // namespace ob
