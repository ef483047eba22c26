/*
 * Picks the sound output by trying backends in order and returning the first that opens: the sound
 * server, then ALSA's default device. The error text is set only when null is returned.
 */
#include "player/audio/output_stream.h"

#include "player/audio/alsa_stream.h"
#include "player/audio/pulse_stream.h"
#include "player/audio/synth.h"

namespace ob::player::audio {

std::unique_ptr<OutputStream> OutputStream::Open(const OutputStreamOptions& options,
                                                 QString* error) {
    // A device named in the options is the sole candidate; when it fails, nothing else is tried.
    if (!options.alsaDevice.isEmpty()) {
        if (auto stream = OpenAlsaStream(options, kSampleRate, options.alsaDevice)) {
            return stream;
        }
        *error = QStringLiteral("音声出力装置「%1」を開けません")
                     .arg(QString::fromLocal8Bit(options.alsaDevice));
        return nullptr;
    }
    if (auto stream = OpenPulseStream(options, kSampleRate)) {
        return stream;
    }
    // Where no sound server answers, the plain device.
    if (auto stream = OpenAlsaStream(options, kSampleRate, "default")) {
        return stream;
    }
    *error = QStringLiteral("音声出力装置が見つからないため、音は出ません");
    return nullptr;
}

}  // namespace ob::player::audio
