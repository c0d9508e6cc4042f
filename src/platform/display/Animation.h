#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/display/Bitmap.h"

namespace krw {

class Animation;
using AnimationPtr = std::shared_ptr<const Animation>;

// The frames of an animated picture and how long each one shows. Whole frames are put together
// only when asked for (the last one is kept), so a long full-screen animation does not hold
// every frame decoded at once.
class Animation {
 public:
  // Builds frame i (0 <= i < frame count) at the animation's size.
  using FrameSource = std::function<BitmapPtr(size_t index)>;

  // Delays in milliseconds, one per frame, each above 0. Null for no frames or a bad size.
  static AnimationPtr make(int width, int height, std::vector<int> delaysMs, FrameSource source);
  // One picture that never changes.
  static AnimationPtr still(BitmapPtr picture);

  int width() const { return width_; }
  int height() const { return height_; }
  size_t frameCount() const { return delays_.size(); }
  int delayMs(size_t index) const { return index < delays_.size() ? delays_[index] : 0; }
  int64_t durationMs() const { return durationMs_; }
  // Frames per second over one pass of the animation.
  double frameRate() const;
  // Null when the frame cannot be built.
  BitmapPtr frame(size_t index) const;

 private:
  Animation(int width, int height, std::vector<int> delaysMs, FrameSource source);
  int width_;
  int height_;
  std::vector<int> delays_;
  int64_t durationMs_ = 0;
  FrameSource source_;
  mutable size_t cachedIndex_ = SIZE_MAX;
  mutable BitmapPtr cached_;
};

}  // namespace krw
