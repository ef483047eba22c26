#pragma once

namespace ob::player::run {

// Returns once the window system has carried out every request this program has made
// of it so far (a window destroyed, say), so that another program asking it from now
// on sees their result. Nothing to wait for where the display server is not X11.
void SyncWithWindowSystem();

}  // namespace ob::player::run
