#pragma once

namespace ob::player::audio {

// Keeps ALSA's library from printing its own failures to stderr while the audio
// device is searched for. Safe to call from any thread, any number of times.
void QuietAlsaMessages();

}  // namespace ob::player::audio
