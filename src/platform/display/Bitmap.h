#pragma once
#include <cstdint>
#include <memory>

typedef struct _cairo_surface cairo_surface_t;

namespace krw {

class Bitmap;
using BitmapPtr = std::shared_ptr<const Bitmap>;

// A decoded picture: an ARGB32 image with premultiplied alpha, immutable once made,
// so one decode can be shared by any number of nodes and captures.
class Bitmap {
 public:
  // Takes over a cairo image surface of format ARGB32; nothing may draw into it afterwards.
  // Null when the surface is missing, failed or of another format.
  static BitmapPtr adopt(cairo_surface_t* surface);
  // A picture of one colour, 0xAARRGGBB (not premultiplied). Null for an empty size.
  static BitmapPtr filled(int width, int height, uint32_t argb);

  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // Premultiplied 0xAARRGGBB; 0 outside the picture.
  uint32_t pixel(int x, int y) const;
  // For drawing from only.
  cairo_surface_t* surface() const { return surface_; }

 private:
  explicit Bitmap(cairo_surface_t* surface);
  cairo_surface_t* surface_;
  int width_;
  int height_;
};

}  // namespace krw
