#pragma once

namespace ob {

// Puts the calling thread below every ordinary one (SCHED_IDLE on Linux), for work
// that must not compete with what the user waits for. A thread cannot come back
// from there without privileges, so only a thread that ends after its work asks.
void LowerThisThreadToIdle();

}  // namespace ob
