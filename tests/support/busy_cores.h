#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace ob::test {

// Spinning threads, as a busy machine has them: `count` of them, one per core
// unless told, or none when `on` is false.
class BusyCores {
  public:
    explicit BusyCores(bool on,
                       unsigned count = std::max(1u, std::thread::hardware_concurrency())) {
        if (!on) {
            return;
        }
        for (unsigned i = 0; i < count; ++i) {
            m_threads.emplace_back([this] {
                volatile unsigned x = 0;
                while (!m_stop.load(std::memory_order_relaxed)) {
                    x = x + 1;
                }
            });
        }
    }
    ~BusyCores() {
        m_stop = true;
        for (std::thread& t : m_threads) {
            t.join();
        }
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

  private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

}  // namespace ob::test
