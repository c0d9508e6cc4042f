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

void VideoSurfaceNode::paint(cairo_t* cr, double alpha) const {
  if (frame_) {
    picture_.paint(cr, frame_, width(), height(), alpha);
    return;
  }
  setSourceRgb(cr, fillRgb_, alpha);
  cairo_rectangle(cr, 0, 0, width(), height());
  cairo_fill(cr);
}

}  // namespace krw
