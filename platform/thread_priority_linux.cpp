#include <pthread.h>
#include <sched.h>

#include "platform/thread_priority.h"

namespace ob {

void LowerThisThreadToIdle() {
    sched_param none{};
    // Should the system refuse, the work runs at the ordinary priority: slower for
    // the others, never wrong.
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
}

}  // namespace ob
