#pragma once
#include <sys/types.h>

namespace krw {

// Ends a child process of the test: SIGTERM, then SIGKILL when it has not ended within graceMs.
// Its wait status (killed by SIGKILL when it had to be), or -1 when it was not our child.
int stopChild(pid_t pid, int graceMs = 5000);

// True when the wait status tells of an exit by itself with status 0.
bool endedCleanly(int status);

}  // namespace krw
