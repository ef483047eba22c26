#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>

#include "common/steady_clock.h"

namespace ob::player::audio {

// What a stream plays: rendered on the stream's own thread, block by block.
class SoundSource {
  public:
    virtual ~SoundSource() = default;
    // Fills both channels with `frames` frames; false when all of it is silence
    // and more of it would be too (a piece at its end, a synthesizer with no voice).
    virtual bool Render(float* left, float* right, int frames) = 0;
};

// The buffer a stream keeps between its thread and the ear. A sound server takes
// one target length; plain ALSA takes the count of periods times the period.
struct StreamBuffer {
    int targetFrames;
    int alsaPeriodFrames;
    int alsaPeriods;
};

struct OutputStreamOptions {
    StreamBuffer buffer;
    // Only this ALSA device instead of the sound server, then ALSA's default.
    QByteArray alsaDevice;
    // How the sound server lists the stream: the program's own name and icon.
    QString applicationName;
    QString iconName = QStringLiteral("orfa-beginner");
    // Silence this long after the source's last sound pauses the stream, so that
    // an idle program takes no CPU and lets the sink sleep.
    std::chrono::milliseconds idleAfter{2000};
    // What answersWithin() measures the last block by; called on any thread.
    SteadyClock clock = std::chrono::steady_clock::now;
};

// The sound device, kept paused until there is something to play: the sound
// server's stream starts corked, and ALSA's device stopped. Start and Halt may be
// called from any thread and never wait for the server; the source is rendered
// only on the stream's thread.
class OutputStream {
  public:
    virtual ~OutputStream() = default;

    // Waits for the sound server (a hung one holds it): call it off the window's
    // thread. Null with the Japanese reason in `error` when no device opens.
    static std::unique_ptr<OutputStream> Open(const OutputStreamOptions& options, QString* error);

    // What Start plays from now on; it must outlive the stream.
    virtual void SetSource(SoundSource* source) = 0;
    // Drops whatever is buffered, writes the source's first block and plays: the
    // sound starts a few milliseconds after the call, whatever the buffer.
    virtual void Start() = 0;
    // Silent at once: drops whatever is buffered and pauses.
    virtual void Halt() = 0;

    // Frames from the end of the block being rendered now to the ear; read by the
    // source inside Render.
    virtual std::int64_t latencyFrames() const = 0;
    // False when the server has gone away, or when the stream plays and no block
    // has been taken for `within`: a server that hangs or restarted.
    virtual bool answersWithin(std::chrono::milliseconds within) const = 0;
    // "pulseaudio" or "alsa", for measurements.
    virtual const char* kind() const = 0;
};

}  // namespace ob::player::audio
