#include <sys/prctl.h>

#include "platform/process_name.h"

namespace ob {

void NameThisProcess(const char* name) {
    // The main thread's name is the process's name.
    ::prctl(PR_SET_NAME, name, 0, 0, 0);
}

}  // namespace ob
