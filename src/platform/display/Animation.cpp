/*
 * Pairs a frame source with one delay per frame and builds a picture only when it is asked for.
 * Both factories end in make, which checks the input before the private constructor runs. The last
 * frame sits in mutable fields without a lock, so frame() calls on a shared animation must not
 * overlap.
 */
#include "platform/display/Animation.h"

#include <algorithm>
#include <utility>

namespace krw {

Animation::Animation(int width, int height, std::vector<int> delaysMs, FrameSource source)
    : width_(width), height_(height), delays_(std::move(delaysMs)), source_(std::move(source)) {
  for (int d : delays_) durationMs_ += d;
}

AnimationPtr Animation::make(int width, int height, std::vector<int> delaysMs, FrameSource source) {
  if (width <= 0 || height <= 0 || delaysMs.empty() || !source) return nullptr;
  // Keeps the total above 0: delays {0, 40} become {1, 40}, 41 ms in all.
  for (int& d : delaysMs) d = std::max(1, d);
  return AnimationPtr(new Animation(width, height, std::move(delaysMs), std::move(source)));
}

AnimationPtr Animation::still(BitmapPtr picture) {
  if (!picture) return nullptr;
  const int w = picture->width();
  const int h = picture->height();
  // A still picture needs no timer: one frame that lasts as long as the value allows.
  return make(w, h, {INT32_MAX}, [picture = std::move(picture)](size_t) { return picture; });
}

double Animation::frameRate() const {
  return durationMs_ > 0 ? static_cast<double>(delays_.size()) * 1000.0 / static_cast<double>(durationMs_) : 0.0;
}

BitmapPtr Animation::frame(size_t index) const {
  if (index >= delays_.size()) return nullptr;
  // A null result is kept too, so a failed frame is built again only after another index was asked
  // for.
  if (index != cachedIndex_) {
    cached_ = source_(index);
    cachedIndex_ = index;
  }
  return cached_;
}

}  // namespace krw
