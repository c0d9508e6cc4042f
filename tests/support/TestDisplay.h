#pragma once
#include <string>

namespace krw {

// An X display for the window tests. The first call starts a private Xvfb for this process
// (1280x720x24, no TCP) on a display number it finds free itself, and points DISPLAY at it;
// the server dies with the process. Without Xvfb an existing DISPLAY is used. false and the
// reason in *why when there is no display at all; under CI (CI=true) that also fails the test.
bool ensureTestDisplay(std::string* why);

// The test display, with GTK on it, of that size, for tests whose samples are placed for it;
// false and the reason in *why otherwise.
bool ensureTestScreen(int width, int height, std::string* why);

// A loopback port nobody listens on: one the system just gave out and took back.
int unusedPort();

}  // namespace krw
