/*
 * Converts pixels both ways between gdk-pixbuf's byte rows and cairo's 32-bit words, one pixel at
 * a time. Going in, an oversized pixbuf is scaled down before the conversion, so premultiplying
 * runs only on the pixels that are kept. Going out, the colours are divided by alpha again, unless
 * the target has no alpha channel. Row strides come from each library, since rows may carry
 * padding.
 */
#include "platform/display/PixbufConvert.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>

#include "platform/display/Geometry.h"

namespace krw {
namespace {

// Adding 127 before the division rounds to nearest: c = 200, a = 128 gives (25600 + 127) / 255 =
// 100.
uint8_t premultiply(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }
uint8_t unpremultiply(uint32_t c, uint32_t a) {
  // Zero alpha has no colour to recover and would divide by zero. The cap matters when a colour
  // exceeds its alpha: c = 100, a = 50 gives 510, which would not fit the byte.
  return a ? static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a)) : 0;
}

BitmapPtr convert(const GdkPixbuf* pixbuf) {
  const int w = gdk_pixbuf_get_width(pixbuf);
  const int h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  // The loop below reads one byte per channel in RGB(A) order, so other layouts are refused.
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      channels != (alpha ? 4 : 3)) {
    return nullptr;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  const guint8* src = gdk_pixbuf_read_pixels(pixbuf);
  const int srcStride = gdk_pixbuf_get_rowstride(pixbuf);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  const int dstStride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    const guint8* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    auto* d = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * dstStride);
    for (int x = 0; x < w; ++x, s += channels) {
      const uint8_t a = alpha ? s[3] : 255;
      d[x] = uint32_t{a} << 24 | uint32_t{premultiply(s[0], a)} << 16 | uint32_t{premultiply(s[1], a)} << 8 |
             premultiply(s[2], a);
    }
  }
  // Cairo must be told that its pixels were written directly, or it may go on using what it had
  // cached.
  cairo_surface_mark_dirty(surface);
  return Bitmap::adopt(surface);
}

}  // namespace

BitmapPtr bitmapFromPixbuf(const GdkPixbuf* pixbuf, int maxWidth, int maxHeight) {
  if (!pixbuf) return nullptr;
  const int w = gdk_pixbuf_get_width(pixbuf);
  const int h = gdk_pixbuf_get_height(pixbuf);
  // A box side of zero or less means no limit, and a pixbuf already inside the box is not
  // enlarged.
  if (maxWidth <= 0 || maxHeight <= 0 || (w <= maxWidth && h <= maxHeight)) return convert(pixbuf);
  const PixelRect fit = fitInside(w, h, maxWidth, maxHeight);
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, fit.width, fit.height, GDK_INTERP_BILINEAR);
  if (!scaled) return nullptr;
  BitmapPtr out = convert(scaled);
  g_object_unref(scaled);
  return out;
}

GdkPixbuf* pixbufFromBitmap(const Bitmap& bitmap, int width, int height, bool withAlpha) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, withAlpha, 8, width, height);
  if (!pixbuf) return nullptr;
  const int channels = withAlpha ? 4 : 3;
  guint8* dst = gdk_pixbuf_get_pixels(pixbuf);
  const int dstStride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < height; ++y) {
    guint8* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    for (int x = 0; x < width; ++x, d += channels) {
      const uint32_t p = bitmap.pixel(x, y);
      const uint32_t a = p >> 24;
      const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (withAlpha) {
        d[0] = unpremultiply(r, a);
        d[1] = unpremultiply(g, a);
        d[2] = unpremultiply(b, a);
        d[3] = static_cast<guint8>(a);
      } else {
        d[0] = static_cast<guint8>(r);
        d[1] = static_cast<guint8>(g);
        d[2] = static_cast<guint8>(b);
      }
    }
  }
  return pixbuf;
}

}  // namespace krw
