#pragma once

#include <QString>

namespace ob {

// This user's folder for the files that live as long as the session: the play
// files of a system-wide install and the close channel's endpoints. It is
// "orfa-beginner" in $XDG_RUNTIME_DIR when that is a folder the user owns and no
// one else can write; otherwise a private folder under the temporary folder, made
// with mkdtemp and found again by the per-user name it starts with. Every folder
// on the way is checked to be a real folder (not a link), owned by the user and
// writable by no one else; one that is not is never used. Made on first use,
// mode 0700. Empty, with `error` in Japanese, when no such folder can be had.
QString PrivateRuntimeFolder(QString* error = nullptr);

}  // namespace ob
