#pragma once

#include <QString>
#include <optional>

namespace ob {

// Code is run only from a place no other user can change: the file and its
// folder are owned by this user or root, and neither is writable by the group
// or others. Anyone who can write there could put their own code in its place
// and have it run as this user.

// Why the program or module at `path` may not be run, in Japanese; nullopt when
// it may, or when nothing is at the path (the start reports that itself).
std::optional<QString> CodePlaceProblem(const QString& path);

// The same for a file already open on `fd`, so that the file checked is the file
// loaded; its folder is that of `path`.
std::optional<QString> OpenCodePlaceProblem(int fd, const QString& path);

}  // namespace ob
