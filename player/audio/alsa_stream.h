#pragma once

#include <QByteArray>
#include <memory>

#include "player/audio/output_stream.h"

namespace ob::player::audio {

// A stream on ALSA's device `device`, or null when it does not open.
std::unique_ptr<OutputStream> OpenAlsaStream(const OutputStreamOptions& options, int sampleRate,
                                             const QByteArray& device);

}  // namespace ob::player::audio
