/*
 * Keeps the screen size, orientation and modes, and counts changes to the picture in a revision
 * number. The root's change hook, a new size and a new orientation each bump it; the modes only
 * emit a signal. State is updated before a signal goes out, so listeners read the new values.
 */
#include "platform/display/Stage.h"

#include <algorithm>

namespace krw {

Stage::Stage(FrameClock& frames, int screenWidth, int screenHeight)
    : frames_(frames),
      screenWidth_(std::max(0, screenWidth)),
      screenHeight_(std::max(0, screenHeight)),
      root_(std::make_shared<ContainerNode>("root")) {
  root_->setChangeHook([this] { bump(); });
}

// The root is shared and may outlive the stage, while its hook captures this.
Stage::~Stage() { root_->setChangeHook(nullptr); }

bool Stage::quarterTurned() const {
  return orientation_ == Orientation::RotatedLeft || orientation_ == Orientation::RotatedRight;
}

int Stage::width() const { return quarterTurned() ? screenHeight_ : screenWidth_; }
int Stage::height() const { return quarterTurned() ? screenWidth_ : screenHeight_; }

void Stage::resize(int screenWidth, int screenHeight) {
  screenWidth = std::max(0, screenWidth);
  screenHeight = std::max(0, screenHeight);
  if (screenWidth != screenWidth_ || screenHeight != screenHeight_) {
    screenWidth_ = screenWidth;
    screenHeight_ = screenHeight;
    bump();
  }
  resized.emit();
}

void Stage::setOrientation(Orientation orientation) {
  if (orientation == orientation_) return;
  const Orientation before = orientation_;
  const bool turnedBefore = quarterTurned();
  orientation_ = orientation;
  bump();
  orientationChanged.emit(before, orientation);
  // Only a change between upright and quarter-turned swaps the sides: 800x480 becomes 480x800, but
  // a square screen keeps its size.
  if (quarterTurned() != turnedBefore && screenWidth_ != screenHeight_) resized.emit();
}

void Stage::setAspectRatio(AspectRatio ratio) {
  aspectRatio_ = ratio;
  const bool wrongShape =
      (ratio == AspectRatio::Portrait && width() > height()) || (ratio == AspectRatio::Landscape && height() > width());
  if (!wrongShape) return;
  // Either way the sides swap: Landscape on an upright 480x800 stage turns it right, giving
  // 800x480.
  setOrientation(quarterTurned() ? Orientation::Default : Orientation::RotatedRight);
}

void Stage::setPointerHidden(bool hidden) {
  if (hidden == pointerHidden_) return;
  pointerHidden_ = hidden;
  modesChanged.emit();
}

void Stage::setIdleMode(IdleMode mode) {
  if (mode == idleMode_) return;
  idleMode_ = mode;
  modesChanged.emit();
}

}  // namespace krw
