#include "player/audio/alsa_messages.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace ob::player::audio {

namespace {

// ALSA's library writes each failure of its configuration and its plugins straight
// to stderr ("cannot find card '0'", "Unknown PCM default", ...). The player says
// in its own words that there is no sound, so these go nowhere.
void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAlsaMessages() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&DropAlsaMessage); });
}

}  // namespace ob::player::audio
