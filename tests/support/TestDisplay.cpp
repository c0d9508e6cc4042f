/*
 * Gives the window tests an X display by forking an Xvfb and reading its display number through a
 * pipe. The outcome is decided once per process and put in the environment before GTK connects,
 * which is why the screen check goes through the display check first. Finding a free port is
 * separate from both.
 */
#include "TestDisplay.h"

#include <arpa/inet.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace krw {

namespace {

// The display number Xvfb writes once it listens; "" when it could not start.
std::string startXvfb() {
  // The child's write end stays open across exec, and Xvfb is told its number as text.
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
  // With the parent's write end closed, a child that dies ends the read at once; otherwise each
  // byte may take up to 10 seconds. The bytes "9", "9" and a newline give "99".
  std::string number;
  char c = 0;
  pollfd p{fds[0], POLLIN, 0};
  while (pid > 0 && ::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  return number;
}

}  // namespace

bool ensureTestScreen(int width, int height, std::string* why) {
  if (!ensureTestDisplay(why)) return false;
  if (!gtk_init_check(nullptr, nullptr)) {
    *why = "no connection to the X server";
    return false;
  }
  // An inherited DISPLAY can have any size, so the root window is measured.
  GdkWindow* root = gdk_get_default_root_window();
  if (gdk_window_get_width(root) == width && gdk_window_get_height(root) == height) return true;
  *why = "the samples are placed for the private " + std::to_string(width) + "x" + std::to_string(height) + " screen";
  return false;
}

int unusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 from the zeroed address lets the system choose, and getsockname reads the choice back.
  // A failure on the way returns 0.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

bool ensureTestDisplay(std::string* why) {
  // Runs on the first call only; later calls reuse the answer, even a failed one.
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
  if (display.empty() && ci && std::strcmp(ci, "true") == 0)
    ADD_FAILURE() << "CI has no display: neither Xvfb nor DISPLAY";
  return !display.empty();
}

}  // namespace krw
