/*
 * Paints a bitmap at a rounded pixel size, through a cached scaled copy when that size differs
 * from the bitmap's own. The cache holds one entry, replaced when the source or the size changes.
 */
#include "platform/display/ScaledPicture.h"

#include <cairo.h>

#include <cmath>

namespace krw {
namespace {

BitmapPtr scale(const Bitmap& src, int width, int height) {
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(out);
  // From here on, drawing is in source pixels, so the source-sized rectangle below fills the whole
  // output: 50 wide into 100 scales by 2.
  cairo_scale(cr, static_cast<double>(width) / src.width(), static_cast<double>(height) / src.height());
  cairo_set_source_surface(cr, src.surface(), 0, 0);
  // Pad the edges so the border pixels are not blended with transparency.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_rectangle(cr, 0, 0, src.width(), src.height());
  cairo_fill(cr);
  cairo_destroy(cr);
  return Bitmap::adopt(out);
}

}  // namespace

void ScaledPicture::paint(cairo_t* cr, const BitmapPtr& bitmap, double width, double height, double alpha) const {
  const int w = static_cast<int>(std::lround(width));
  const int h = static_cast<int>(std::lround(height));
  if (!bitmap || w <= 0 || h <= 0) return;
  BitmapPtr shown = bitmap;
  if (w != bitmap->width() || h != bitmap->height()) {
    // The source is compared by identity, so pixels altered inside the same bitmap would not
    // refresh the copy.
    if (source_ != bitmap || !scaled_ || scaled_->width() != w || scaled_->height() != h) {
      scaled_ = scale(*bitmap, w, h);
      source_ = bitmap;
    }
    shown = scaled_;
  } else {
    source_.reset();
    scaled_.reset();
  }
  if (!shown) return;
  cairo_save(cr);
  cairo_set_source_surface(cr, shown->surface(), 0, 0);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

}  // namespace krw
