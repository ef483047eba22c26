#pragma once

namespace ob {

// The name the system shows for this process (ps, top, /proc/PID/comm), at most
// fifteen bytes; the command line stays as it was.
void NameThisProcess(const char* name);

}  // namespace ob
