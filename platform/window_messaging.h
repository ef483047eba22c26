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
    // it the close message. Returns false (and sends nothing) when none is found.
    // Waits until the window is gone, but never longer than `timeout`.
    virtual bool CloseWindowOfClass(const QString& windowClass,
                                    std::chrono::milliseconds timeout) = 0;
    // Whether a top-level window of that class exists now.
    virtual bool WindowOfClassExists(const QString& windowClass) = 0;
};

// The messenger of this platform: on Linux the player's close channel and X11. With
// neither a channel nor a display it finds nothing.
std::unique_ptr<WindowMessenger> CreatePlatformWindowMessenger();

}  // namespace ob
