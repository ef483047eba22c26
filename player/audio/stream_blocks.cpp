/*
 * Turns a source's separate left and right blocks into interleaved stereo, and keeps the silence
 * count and the block time that a stream uses to decide about pausing and to notice a stalled
 * device.
 */
#include "player/audio/stream_blocks.h"

#include <algorithm>

namespace ob::player::audio {

// The idle time becomes frames in 64 bits: 2000 ms at 44100 Hz gives 88200.
StreamBlocks::StreamBlocks(const OutputStreamOptions& options, int sampleRate)
    : m_clock(options.clock),
      m_idleFrames(std::int64_t(options.idleAfter.count()) * sampleRate / 1000),
      m_lastBlock(m_clock().time_since_epoch().count()) {}

void StreamBlocks::Started(bool wasPlaying) {
    m_silentFrames = 0;
    if (!wasPlaying) {
        Taken();
    }
}

void StreamBlocks::Taken() {
    m_lastBlock.store(m_clock().time_since_epoch().count());
}

bool StreamBlocks::Render(float* out, int frames) {
    m_left.resize(std::size_t(frames));
    m_right.resize(std::size_t(frames));
    const bool sounding =
        m_source != nullptr && m_source->Render(m_left.data(), m_right.data(), frames);
    // A source that returns false still has its buffers played, so it must fill them; only a
    // missing source is zeroed here.
    if (m_source == nullptr) {
        std::fill(m_left.begin(), m_left.end(), 0.0f);
        std::fill(m_right.begin(), m_right.end(), 0.0f);
    }
    for (int i = 0; i < frames; ++i) {
        out[2 * i] = m_left[std::size_t(i)];
        out[2 * i + 1] = m_right[std::size_t(i)];
    }
    m_silentFrames = sounding ? 0 : m_silentFrames + frames;
    return m_silentFrames < m_idleFrames;
}

bool StreamBlocks::takenWithin(std::chrono::milliseconds within) const {
    const SteadyTime last{SteadyTime::duration(m_lastBlock.load())};
    return m_clock() - last < within;
}

}  // namespace ob::player::audio
