#pragma once

#include <QString>
#include <chrono>
#include <memory>

namespace ob {

// Finding a top-level window by its window class and asking it to close.
class WindowMessenger {
  public:
    virtual ~WindowMessenger() = default;
    // Finds one top-level window whose class matches, case-insensitively, and sends
    // it the close message; waits until it is gone, never longer than `timeout`.
    // Returns false (and sends nothing) when none is found. A window this messenger
    // asked before that has not gone since is passed over: its request is queued.
    // With others left to ask, a window is waited for a short while only, so that one
    // that does not close keeps no other from closing.
    virtual bool CloseWindowOfClass(const QString& windowClass,
                                    std::chrono::milliseconds timeout) = 0;
};

// The messenger of this platform: on Linux the player's close channel and X11. With
// neither a channel nor a display it finds nothing.
std::unique_ptr<WindowMessenger> CreatePlatformWindowMessenger();

}  // namespace ob
