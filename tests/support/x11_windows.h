#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace ob::test {

// The top-level client windows a user would see as open on `displayName` (empty:
// the DISPLAY of the environment) whose WM_CLASS class part is `windowClass`,
// case-insensitively: mapped or kept by a window manager as normal or iconic,
// menus and tooltips (override-redirect) left out. Looked for in the root's tree,
// as deep as a reparenting window manager puts a client. Empty when no display
// answers.
std::vector<std::uint32_t> X11ClientWindowsOfClass(const QString& displayName,
                                                   const QString& windowClass);

}  // namespace ob::test
