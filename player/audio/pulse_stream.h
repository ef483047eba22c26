#pragma once

#include <memory>

#include "player/audio/output_stream.h"

namespace ob::player::audio {

// A stream on the sound server through libpulse (PipeWire serves it too), or null
// when no server answers.
std::unique_ptr<OutputStream> OpenPulseStream(const OutputStreamOptions& options, int sampleRate);

}  // namespace ob::player::audio
