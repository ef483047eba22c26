#pragma once

#include <QString>

#include "common/safe_file_writer.h"
#include "player/mml/mml_parser.h"

namespace ob::player::exporting {

// Renders the whole score, with its tail, into a 16-bit stereo WAV file.
FileResult RenderToWav(const mml::Score& score, const QString& path);

}  // namespace ob::player::exporting
