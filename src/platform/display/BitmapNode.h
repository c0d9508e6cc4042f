#pragma once
#include "platform/display/Bitmap.h"
#include "platform/display/Node.h"
#include "platform/display/ScaledPicture.h"

namespace krw {

// A still picture, drawn stretched to the node's size (its own size until told otherwise).
class BitmapNode : public Node {
 public:
  explicit BitmapNode(BitmapPtr bitmap = nullptr);

  using Node::setSize;

  const BitmapPtr& bitmap() const { return bitmap_; }
  // Shows another picture at the new picture's own size.
  void setBitmap(BitmapPtr bitmap);

  void paint(cairo_t* cr, double alpha) const override;

 private:
  BitmapPtr bitmap_;
  ScaledPicture picture_;
};

}  // namespace krw
