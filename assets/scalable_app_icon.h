#pragma once

#include <QString>

#include "common/safe_file_writer.h"

namespace ob {

// The window icon as an SVG picture, for the desktop's scalable icon theme
// folder: the same drawing as every pixel size, on a 256 x 256 canvas. Kept
// out of the window kit so that only the build's drawing tool needs Qt's SVG
// module; a failed write leaves an earlier file whole.
FileResult WriteAppIconSvg(const QString& path);

}  // namespace ob
