/*
 * Ends a child by polling its wait status every 10 ms after SIGTERM, so a quick exit is noticed
 * well before the grace time is over.
 */
#include "ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace krw {

int stopChild(pid_t pid, int graceMs) {
  if (pid <= 0) return -1;
  ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return status;
    if (ended < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) break;
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  // SIGKILL cannot be caught, so this blocking wait ends; it also reaps the child.
  return ::waitpid(pid, &status, 0) == pid ? status : -1;
}

bool endedCleanly(int status) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace krw
