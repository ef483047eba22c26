#pragma once

#include <QString>
#include <memory>

#include "platform/window_messaging.h"

namespace ob {

// The messenger that reaches programs through their close channels (close_channel.h)
// in `folder`; an empty folder means the user's CloseChannelFolder(), looked up at
// every call. Needs no display server. Endpoints left by killed programs are removed
// as they are met, and so are the user's files of other kinds under endpoint names.
// A close waits a short while for each program and goes on to the next one that does
// not end in that time: it returns true for a program that ended, false when none did.
std::unique_ptr<WindowMessenger> CreateLocalWindowMessenger(const QString& folder);

}  // namespace ob
