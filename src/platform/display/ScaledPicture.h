#pragma once
#include "platform/display/Bitmap.h"

typedef struct _cairo cairo_t;

namespace krw {

// Draws a bitmap stretched to a size. A picture shown at another size than its own is scaled
// once and kept, so a still picture costs a plain copy on every later frame.
class ScaledPicture {
 public:
  void paint(cairo_t* cr, const BitmapPtr& bitmap, double width, double height, double alpha) const;

 private:
  mutable BitmapPtr source_;  // what scaled_ was made from
  mutable BitmapPtr scaled_;
};

}  // namespace krw
