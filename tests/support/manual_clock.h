#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "common/steady_clock.h"

namespace ob::test {

// A steady clock that moves only when the test moves it. Copies of clock() read
// the same time from any thread, also after this object is gone.
class ManualClock {
  public:
    SteadyClock clock() const {
        return [now = m_now] { return SteadyTime(std::chrono::nanoseconds(now->load())); };
    }
    void Set(std::chrono::nanoseconds sinceEpoch) { m_now->store(sinceEpoch.count()); }
    void Advance(std::chrono::nanoseconds by) { m_now->fetch_add(by.count()); }

  private:
    // Well away from zero, as a steady clock that has run for a while reads.
    std::shared_ptr<std::atomic<std::int64_t>> m_now =
        std::make_shared<std::atomic<std::int64_t>>(std::int64_t(3600) * 1000000000);
};

}  // namespace ob::test
