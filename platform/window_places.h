#pragma once

#include <QRect>
#include <vector>

namespace ob {

// A top-level window on the screen, in the window system's pixels: its client
// area and the frame a window manager drew around it (the client area itself
// where none did).
struct WindowPlace {
    QRect frame;
    QRect client;
};

// The shown top-level windows of the process that started this one, where the
// window system lets one client see another's windows (an X display); none
// where it does not, or when no display answers.
std::vector<WindowPlace> StarterWindowPlaces();

}  // namespace ob
