#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include <cstdlib>
#include <memory>

namespace krw::test {

// Colours on the private X screen of the real-screen tests, compared with some tolerance: JPEG,
// scaling and the web engine's rendering move a flat colour by a few steps.
struct Rgb {
  int r, g, b;
};
inline constexpr int kColourTolerance = 24;

inline bool near(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) <= kColourTolerance && std::abs(a.g - b.g) <= kColourTolerance &&
         std::abs(a.b - b.b) <= kColourTolerance;
}

struct PixbufFree {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufFree>;

// The colour at (x, y) as it shows on black; {-1, -1, -1} outside the picture.
inline Rgb onBlack(GdkPixbuf* p, int x, int y) {
  if (!p || x < 0 || y < 0 || x >= gdk_pixbuf_get_width(p) || y >= gdk_pixbuf_get_height(p)) return {-1, -1, -1};
  const int channels = gdk_pixbuf_get_n_channels(p);
  const guchar* px = gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p) + x * channels;
  const int alpha = gdk_pixbuf_get_has_alpha(p) ? px[3] : 255;
  return {px[0] * alpha / 255, px[1] * alpha / 255, px[2] * alpha / 255};
}

// One picture of the whole X screen, whoever drew it.
class ScreenShot {
 public:
  ScreenShot(int width, int height)
      : shot_(gdk_pixbuf_get_from_window(gdk_get_default_root_window(), 0, 0, width, height)) {}
  bool taken() const { return shot_ != nullptr; }
  Rgb at(int x, int y) const { return onBlack(shot_.get(), x, y); }

 private:
  Pixbuf shot_;
};

}  // namespace krw::test
