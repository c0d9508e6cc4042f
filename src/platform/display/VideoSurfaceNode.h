#pragma once
#include <cstdint>

#include "platform/display/Bitmap.h"
#include "platform/display/Geometry.h"
#include "platform/display/Node.h"
#include "platform/display/ScaledPicture.h"

namespace krw {

// The area a video is shown in. A media backend hands it each new picture, which is fitted into
// the area by its scale mode; until the first one (and after clearFrame), and wherever the
// picture leaves room, the area shows its fill colour.
class VideoSurfaceNode : public Node {
 public:
  VideoSurfaceNode(double width, double height, uint32_t fillRgb = 0x000000);

  using Node::setSize;

  void setFrame(BitmapPtr frame);
  void clearFrame() { setFrame(nullptr); }
  const BitmapPtr& frame() const { return frame_; }
  uint32_t fillColor() const { return fillRgb_; }
  void setFillColor(uint32_t rgb);
  ScaleMode scaleMode() const { return scaleMode_; }
  void setScaleMode(ScaleMode mode);

  void paint(cairo_t* cr, double alpha) const override;

 private:
  BitmapPtr frame_;
  uint32_t fillRgb_;
  ScaleMode scaleMode_ = ScaleMode::ProportionalInside;
  ScaledPicture picture_;
};

}  // namespace krw
