#pragma once
#include <functional>

namespace krw {
class GtkBackend;
}

namespace krw::test {

struct Rgb {
  int r, g, b;
};

// What the X server shows at that point of the screen, whoever drew it; {-1, -1, -1} when it
// cannot be read.
Rgb screenPixel(int x, int y);
inline bool isRed(Rgb c) { return c.r > 200 && c.g < 40 && c.b < 40; }
inline bool isBlack(Rgb c) { return c.r >= 0 && c.r < 16 && c.g < 16 && c.b < 16; }

// Ends a backend's run that goes on too long with a status, unless the run has ended by then.
class RunLimit {
 public:
  RunLimit(GtkBackend& backend, double seconds, int status);
  ~RunLimit();
  RunLimit(const RunLimit&) = delete;
  RunLimit& operator=(const RunLimit&) = delete;

 private:
  GtkBackend& backend_;
  int status_;
  unsigned id_ = 0;
};

// Runs a gtk backend's loop for a test.
class GtkRun {
 public:
  explicit GtkRun(GtkBackend& backend) : backend_(backend) {}
  // Runs until done() holds (checked every 10 ms of GLib time) or the limit passes.
  bool until(const std::function<bool()>& done, double seconds = 3);
  // Lets the window system settle for a while, whatever happens.
  void runFor(double seconds) { until([] { return false; }, seconds); }

 private:
  GtkBackend& backend_;
};

}  // namespace krw::test
