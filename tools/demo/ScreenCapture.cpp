/*
 * Takes pictures of the X root window at a fixed interval until a stop signal arrives.
 * captureScreens opens the display and then loops: nextFree picks an unused file name, saveScreen
 * writes the PNG, and one timed wait for a signal serves both as the pause and as the test for the
 * end.
 */
#include "ScreenCapture.h"

#include <gdk/gdk.h>
#include <signal.h>

#include <cstdio>
#include <iostream>

namespace krw::demo {

namespace {

namespace fs = std::filesystem;

// n is the last number tried and belongs to the caller, so later calls go on from it. With 0001
// and 0002 present, n = 0 gives screen-0003.png.
fs::path nextFree(const fs::path& dir, int& n) {
  fs::path path;
  char name[32];
  do {
    std::snprintf(name, sizeof name, "screen-%04d.png", ++n);
    path = dir / name;
  } while (fs::exists(path));
  return path;
}

bool saveScreen(GdkWindow* root, const fs::path& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (!pixbuf) return false;
  GError* error = nullptr;
  const bool ok = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
  if (error) {
    std::cerr << "capture: " << error->message << "\n";
    g_error_free(error);
  }
  g_object_unref(pixbuf);
  return ok;
}

}  // namespace

int captureScreens(const fs::path& dir, int everySeconds) {
  // The stop signals are taken synchronously, so a capture is never cut off half written.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  if (!gdk_init_check(nullptr, nullptr)) {
    std::cerr << "capture: cannot open the display\n";
    return 1;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  GdkWindow* root = gdk_get_default_root_window();
  int n = 0;
  const timespec period{everySeconds, 0};
  // The first picture is taken at once. A failed one does not end the loop; only a stop signal
  // does, as a timeout makes sigtimedwait return -1.
  do {
    const fs::path path = nextFree(dir, n);
    if (saveScreen(root, path)) std::cout << "captured " << path.string() << std::endl;
  } while (sigtimedwait(&stop, nullptr, &period) < 0);
  return 0;
}

}  // namespace krw::demo
