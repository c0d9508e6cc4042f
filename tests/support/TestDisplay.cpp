#include "TestDisplay.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace krw {

namespace {

// The display number Xvfb writes once it listens; "" when it could not start.
std::string startXvfb() {
  int fds[2];
  if (::pipe(fds) != 0) return "";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  char c = 0;
  pollfd p{fds[0], POLLIN, 0};
  while (pid > 0 && ::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  return number;
}

}  // namespace

bool ensureTestDisplay(std::string* why) {
  static const std::string display = [] {
    const std::string number = startXvfb();
    if (!number.empty()) {
      ::setenv("DISPLAY", (":" + number).c_str(), 1);
      ::unsetenv("WAYLAND_DISPLAY");
    }
    const char* current = std::getenv("DISPLAY");
    if (current && *current) {
      ::setenv("GDK_BACKEND", "x11", 1);
      ::setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus to wait for
    }
    return std::string(current ? current : "");
  }();
  if (display.empty() && why) *why = "neither Xvfb nor DISPLAY";
  // A window test skips on a desk without a screen, but in CI a missing Xvfb must never turn the
  // run green: there the skip is a failure.
  const char* ci = std::getenv("CI");
  if (display.empty() && ci && std::strcmp(ci, "true") == 0) ADD_FAILURE() << "CI has no display: neither Xvfb nor DISPLAY";
  return !display.empty();
}

}  // namespace krw
