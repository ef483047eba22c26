#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "player/audio/output_stream.h"

namespace ob::player::audio {

// What both devices' threads do with a block: render the source into one
// interleaved stereo buffer, count the silence after its last sound, and note when
// the device last took a block. Only the stream's thread renders; the source is
// set under the stream's own lock.
class StreamBlocks {
  public:
    StreamBlocks(const OutputStreamOptions& options, int sampleRate);

    void SetSource(SoundSource* source) { m_source = source; }
    // The device plays from now on; the silence is counted afresh. A device that
    // was paused counts as having taken a block now; one that played keeps the
    // time of its last, so that restarts cannot hide a server that takes none.
    void Started(bool wasPlaying);
    // The device has asked for a block.
    void Taken();
    // `frames` interleaved frames into `out`; false once the silence after the
    // last sound has lasted the idle time, so that the device may pause.
    bool Render(float* out, int frames);

    // Whether a block was taken within `within` of now.
    bool takenWithin(std::chrono::milliseconds within) const;

  private:
    SoundSource* m_source = nullptr;
    SteadyClock m_clock;
    std::int64_t m_idleFrames;
    std::int64_t m_silentFrames = 0;
    std::vector<float> m_left, m_right;
    std::atomic<std::int64_t> m_lastBlock;
};

}  // namespace ob::player::audio
