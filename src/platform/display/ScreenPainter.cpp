/*
 * Paints a stage as the screen shows it, either into a given context or into a new bitmap. The
 * clip and the black fill use screen coordinates, so they come before turn; after it the tree is
 * drawn in stage coordinates.
 */
#include "platform/display/ScreenPainter.h"

#include <cairo.h>

#include <numbers>

#include "platform/display/Renderer.h"

namespace krw {

namespace {

// Maps stage coordinates onto the screen.
void turn(cairo_t* cr, const Stage& stage) {
  const double w = stage.screenWidth();
  const double h = stage.screenHeight();
  switch (stage.orientation()) {
    case Stage::Orientation::Default: return;
    case Stage::Orientation::RotatedRight:
      // Stage point (x, y) lands at (w - y, x): on a screen 800 wide, (10, 20) goes to (780, 10).
      cairo_translate(cr, w, 0);
      cairo_rotate(cr, std::numbers::pi / 2);
      return;
    case Stage::Orientation::RotatedLeft:
      // Stage point (x, y) lands at (y, h - x), so the stage's origin sits in the screen's bottom
      // left corner.
      cairo_translate(cr, 0, h);
      cairo_rotate(cr, -std::numbers::pi / 2);
      return;
    case Stage::Orientation::UpsideDown:
      cairo_translate(cr, w, h);
      cairo_rotate(cr, std::numbers::pi);
      return;
  }
}

}  // namespace

void paintScreen(cairo_t* cr, const Stage& stage) {
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, stage.screenWidth(), stage.screenHeight());
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  turn(cr, stage);
  Renderer::draw(cr, *stage.root());
  cairo_restore(cr);
}

BitmapPtr renderScreen(const Stage& stage) {
  if (stage.screenWidth() <= 0 || stage.screenHeight() <= 0) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, stage.screenWidth(), stage.screenHeight());
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_t* cr = cairo_create(surface);
    paintScreen(cr, stage);
    cairo_destroy(cr);
  }
  return Bitmap::adopt(surface);  // a failed surface gives null
}

}  // namespace krw
