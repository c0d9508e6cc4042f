/*
 * Draws a shared bitmap through a ScaledPicture at the node's size.
 */
#include "platform/display/BitmapNode.h"

#include <utility>

namespace krw {

BitmapNode::BitmapNode(BitmapPtr bitmap) { setBitmap(std::move(bitmap)); }

void BitmapNode::setBitmap(BitmapPtr bitmap) {
  if (bitmap == bitmap_) return;
  bitmap_ = std::move(bitmap);
  setSize(bitmap_ ? bitmap_->width() : 0, bitmap_ ? bitmap_->height() : 0);
  // setSize reports nothing when the new picture has the old size, so the swap is reported here.
  markChanged();
}

void BitmapNode::paint(cairo_t* cr, double alpha) const { picture_.paint(cr, bitmap_, width(), height(), alpha); }

}  // namespace krw
