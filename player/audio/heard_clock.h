#pragma once

#include <atomic>
#include <cstdint>

#include "common/steady_clock.h"

namespace ob::player::audio {

// The frame of the piece the listener hears now. The audio thread stamps each
// block it hands to the device with the frame it has rendered up to; that frame
// comes out of the speaker a device buffer later. Between two stamps the clock
// moves the position on, so that it reads smoothly at any frame rate, and it
// never runs ahead of what has been rendered nor back before the start.
// Lock-free: any thread may read while the audio thread stamps; so `clock` must be
// safe to call from any thread.
class HeardClock {
  public:
    HeardClock(int sampleRate, SteadyClock clock);

    // How many frames the device holds between a rendered block and the ear.
    void SetLatencyFrames(std::int64_t frames);
    std::int64_t latencyFrames() const { return m_latency.load(std::memory_order_relaxed); }

    // Playing starts at `frame`, from any thread: it is heard at once from there.
    void Start(std::int64_t frame);
    // The audio thread has handed over every frame before `frame`.
    void Stamp(std::int64_t frame);
    std::int64_t heardFrame() const;

  private:
    std::int64_t nowMicroseconds() const;
    // Frame and time in one word, so a reader never sees one without the other:
    // 32 bits of frames reach 27 hours at 44.1 kHz, and 32 bits of microseconds
    // are only ever subtracted, which stays right for 71 minutes between stamps.
    static std::uint64_t Pack(std::int64_t frame, std::int64_t microseconds);

    int m_sampleRate;
    SteadyClock m_clock;
    std::atomic<std::int64_t> m_latency{0};
    std::atomic<std::int64_t> m_start{0};
    std::atomic<std::uint64_t> m_stamp{0};
};

}  // namespace ob::player::audio
