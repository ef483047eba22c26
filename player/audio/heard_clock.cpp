/*
 * Estimates the frame being heard from the last rendered frame, the time since it was stamped and
 * the device latency. Writers pack frame and time into one atomic word, and readers compute the
 * position from it without a lock.
 */
#include "player/audio/heard_clock.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace ob::player::audio {

HeardClock::HeardClock(int sampleRate, SteadyClock clock)
    : m_sampleRate(sampleRate), m_clock(std::move(clock)) {}

void HeardClock::SetLatencyFrames(std::int64_t frames) {
    m_latency.store(std::max<std::int64_t>(0, frames), std::memory_order_relaxed);
}

std::uint64_t HeardClock::Pack(std::int64_t frame, std::int64_t microseconds) {
    return (std::uint64_t(std::clamp<std::int64_t>(frame, 0, 0xFFFFFFFF)) << 32) |
           (std::uint64_t(microseconds) & 0xFFFFFFFFU);
}

void HeardClock::Start(std::int64_t frame) {
    m_start.store(frame);
    m_stamp.store(Pack(frame, nowMicroseconds()));
}

void HeardClock::Stamp(std::int64_t frame) {
    m_stamp.store(Pack(frame, nowMicroseconds()));
}

std::int64_t HeardClock::heardFrame() const {
    const std::int64_t nowMicroseconds = this->nowMicroseconds();
    const std::uint64_t stamp = m_stamp.load();
    const auto rendered = std::int64_t(stamp >> 32);
    // Unsigned 32-bit subtraction stays right when the microsecond counter wraps: from 0xFFFFFFF0
    // to 0x10 is 32.
    const std::uint32_t elapsed = std::uint32_t(nowMicroseconds) - std::uint32_t(stamp);
    const std::int64_t moved = std::int64_t(elapsed) * m_sampleRate / 1000000;
    // Start stores the new start before the new stamp, so a reader in between could see a start
    // beyond the rendered frame; the minimum keeps the clamp's bounds in order.
    const std::int64_t start = std::min(m_start.load(), rendered);
    return std::clamp(rendered - latencyFrames() + moved, start, rendered);
}

std::int64_t HeardClock::nowMicroseconds() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(m_clock().time_since_epoch())
        .count();
}

}  // namespace ob::player::audio
