#pragma once

#include <chrono>
#include <functional>

namespace ob {

// The time that behaviour follows (a play position, a deadline), handed to the
// objects that read it: the program hands them std::chrono::steady_clock::now,
// and a test one that it moves itself.
using SteadyTime = std::chrono::steady_clock::time_point;
using SteadyClock = std::function<SteadyTime()>;

}  // namespace ob
