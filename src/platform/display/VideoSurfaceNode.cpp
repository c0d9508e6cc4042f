/*
 * Shows one bitmap at a time inside a clipped rectangle, with a fill colour around it. The setters
 * mark the node changed only when a value really differs, and paint works out the picture's place
 * afresh from the current sizes and scale mode.
 */
#include "platform/display/VideoSurfaceNode.h"

#include "platform/display/CairoColor.h"

#include <utility>

namespace krw {

VideoSurfaceNode::VideoSurfaceNode(double width, double height, uint32_t fillRgb) : fillRgb_(fillRgb & 0xFFFFFF) {
  setSize(width, height);
}

void VideoSurfaceNode::setFrame(BitmapPtr frame) {
  if (frame == frame_) return;
  frame_ = std::move(frame);
  markChanged();
}

void VideoSurfaceNode::setFillColor(uint32_t rgb) {
  rgb &= 0xFFFFFF;
  if (rgb == fillRgb_) return;
  fillRgb_ = rgb;
  markChanged();
}

void VideoSurfaceNode::setScaleMode(ScaleMode mode) {
  if (mode == scaleMode_) return;
  scaleMode_ = mode;
  markChanged();
}

void VideoSurfaceNode::paint(cairo_t* cr, double alpha) const {
  const PixelRect at =
      frame_ ? fitPicture(scaleMode_, frame_->width(), frame_->height(), width(), height()) : PixelRect{};
  // True when the picture leaves no gap: at x -10 and 120 wide it spans an area 100 wide, as -10 +
  // 120 >= 100.
  const bool covered =
      at.width > 0 && at.x <= 0 && at.y <= 0 && at.x + at.width >= width() && at.y + at.height >= height();
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, width(), height());
  cairo_clip(cr);
  if (!covered) {
    // Only around the picture: beneath it the fill would show through a fading picture.
    setSourceRgb(cr, fillRgb_, alpha);
    // With even-odd, points inside both rectangles count twice and stay unfilled, leaving a hole
    // for the picture.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, width(), height());
    if (at.width > 0) cairo_rectangle(cr, at.x, at.y, at.width, at.height);
    cairo_fill(cr);
  }
  if (at.width > 0) {
    cairo_translate(cr, at.x, at.y);
    picture_.paint(cr, frame_, at.width, at.height, alpha);
  }
  cairo_restore(cr);
}

}  // namespace krw
