#pragma once
#include <functional>

namespace krw {

class GtkBackend;

// What the X server shows at that point of the screen, whoever drew it; r = -1 when unreadable.
struct Rgb {
  int r, g, b;
};
Rgb screenPixel(int x, int y);
inline bool isRed(Rgb c) { return c.r > 240 && c.g < 16 && c.b < 16; }
inline bool isBlack(Rgb c) { return c.r < 16 && c.g < 16 && c.b < 16; }

// Ends a run that goes on too long with its status, unless the run has ended by then.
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

// Runs the backend's GLib loop until done() holds (checked every 10 ms) or the limit passes;
// whether it held.
bool runGtkUntil(GtkBackend& backend, const std::function<bool()>& done, double seconds);

}  // namespace krw
