#pragma once
#include <cstdint>

#include "platform/display/Bitmap.h"
#include "platform/display/Node.h"
#include "platform/display/ScaledPicture.h"

namespace krw {

// The area a video is shown in. A media backend hands it each new picture; until the first
// one (and after clearFrame) the area shows its fill colour.
class VideoSurfaceNode : public Node {
 public:
  VideoSurfaceNode(double width, double height, uint32_t fillRgb = 0x000000);

  using Node::setSize;

  void setFrame(BitmapPtr frame);
  void clearFrame() { setFrame(nullptr); }
  const BitmapPtr& frame() const { return frame_; }
  uint32_t fillColor() const { return fillRgb_; }
  void setFillColor(uint32_t rgb);

  void paint(cairo_t* cr, double alpha) const override;

 private:
  BitmapPtr frame_;
  uint32_t fillRgb_;
  ScaledPicture picture_;
};

}  // namespace krw
