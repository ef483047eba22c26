#pragma once

#include <QString>
#include <memory>

#include "platform/window_messaging.h"

namespace ob {

// The X11 messenger bound to one display name; an empty name means the DISPLAY of the
// environment, read again at every call. It keeps a connection of its own, apart from
// any Qt platform plugin, and opens it again when the server has gone or DISPLAY has
// changed. A close blocks on the window's events until it is gone or the time is up.
std::unique_ptr<WindowMessenger> CreateX11WindowMessenger(const QString& displayName);

}  // namespace ob
