/*
 * Wraps a cairo image surface as a shared, read-only picture. Surfaces enter through adopt, which
 * owns what it is given from the call on: a refused one is destroyed there, an accepted one by the
 * destructor. filled draws a surface of its own and hands it over the same way.
 */
#include "platform/display/Bitmap.h"

#include <cairo.h>

namespace krw {

Bitmap::Bitmap(cairo_surface_t* surface)
    : surface_(surface),
      width_(cairo_image_surface_get_width(surface)),
      height_(cairo_image_surface_get_height(surface)) {}

Bitmap::~Bitmap() { cairo_surface_destroy(surface_); }

BitmapPtr Bitmap::adopt(cairo_surface_t* surface) {
  if (!surface) return nullptr;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32 || cairo_image_surface_get_width(surface) <= 0 ||
      cairo_image_surface_get_height(surface) <= 0) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // Pending drawing must reach the memory that pixel() reads directly.
  cairo_surface_flush(surface);
  return BitmapPtr(new Bitmap(surface));
}

BitmapPtr Bitmap::filled(int width, int height, uint32_t argb) {
  if (width <= 0 || height <= 0) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // Cairo takes plain colour and stores it premultiplied: 0x80FF0000 becomes 0x80800000.
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        (argb >> 24) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return adopt(s);
}

uint32_t Bitmap::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  // The stride counts bytes, so the row offset is added before the cast to 32-bit pixels.
  return reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride)[x];
}

}  // namespace krw
