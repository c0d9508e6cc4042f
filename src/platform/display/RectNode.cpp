/*
 * Draws a filled rectangle from the node's origin, and reports a change only when the colour or
 * opacity really differs.
 */
#include "platform/display/RectNode.h"

#include "platform/display/CairoColor.h"

#include <algorithm>
#include <cmath>

namespace krw {

RectNode::RectNode(double width, double height, uint32_t rgb, double fillAlpha) {
  setSize(width, height);
  setFill(rgb, fillAlpha);
}

void RectNode::setFill(uint32_t rgb, double fillAlpha) {
  rgb &= 0xFFFFFF;
  // NaN becomes 0 first: clamp would let it through, and since NaN never equals itself, every
  // later call would count as a change.
  fillAlpha = std::isnan(fillAlpha) ? 0.0 : std::clamp(fillAlpha, 0.0, 1.0);
  if (rgb == rgb_ && fillAlpha == fillAlpha_) return;
  rgb_ = rgb;
  fillAlpha_ = fillAlpha;
  markChanged();
}

void RectNode::paint(cairo_t* cr, double alpha) const {
  if (width() <= 0 || height() <= 0) return;
  setSourceRgb(cr, rgb_, fillAlpha_ * alpha);
  cairo_rectangle(cr, 0, 0, width(), height());
  cairo_fill(cr);
}

}  // namespace krw
