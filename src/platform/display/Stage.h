#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/display/Node.h"
#include "platform/display/Signal.h"
#include "platform/loop/FrameClock.h"

namespace krw {

// The application's display: its size and orientation, frame rate, input events, pointer and
// idle mode, and the root of the display tree. The same on every backend; a backend reports
// the screen size and input into it and draws the tree when revision() moves.
// Events are delivered at once by whoever reports them, which is always on the loop.
class Stage {
 public:
  enum class Orientation { Default, RotatedRight, RotatedLeft, UpsideDown };
  enum class AspectRatio { Any, Portrait, Landscape };
  enum class IdleMode { Normal, KeepAwake };

  static constexpr int KEY_BACK = 4;
  static constexpr int KEY_ESCAPE = 27;

  // The screen's size as it stands unturned.
  Stage(FrameClock& frames, int screenWidth, int screenHeight);
  ~Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  // The stage size: the screen's, with width and height swapped while turned by a quarter.
  int width() const;
  int height() const;
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  // The screen reports its size; resize listeners run even when it did not change.
  void resize(int screenWidth, int screenHeight);

  Orientation orientation() const { return orientation_; }
  void setOrientation(Orientation orientation);
  AspectRatio aspectRatio() const { return aspectRatio_; }
  // Portrait or landscape turns the stage by a quarter when its shape does not match.
  void setAspectRatio(AspectRatio ratio);

  double frameRate() const { return frames_.rate(); }
  void setFrameRate(double fps) { frames_.setRate(fps); }

  bool pointerHidden() const { return pointerHidden_; }
  void setPointerHidden(bool hidden);
  IdleMode idleMode() const { return idleMode_; }
  void setIdleMode(IdleMode mode);

  const std::shared_ptr<ContainerNode>& root() const { return root_; }
  // Moves on every change of the tree, the size or the orientation.
  uint64_t revision() const { return revision_; }

  // The user's last input to the window (pointer motion, buttons, keys, touch), in the clock's
  // monotonic microseconds; none before the first. The backend notes each one.
  std::optional<int64_t> lastUserInputUs() const { return lastUserInputUs_; }
  void noteUserInput(int64_t monoUs) { lastUserInputUs_ = monoUs; }

  void injectKey(int keyCode) { keyDown.emit(keyCode); }
  void injectRightClick() { rightClick.emit(); }

  Signal<> resized;
  Signal<Orientation, Orientation> orientationChanged;  // before, after
  Signal<int> keyDown;
  Signal<> rightClick;
  Signal<> modesChanged;  // the pointer or the idle mode changed

 private:
  bool quarterTurned() const;
  void bump() { ++revision_; }

  FrameClock& frames_;
  int screenWidth_;
  int screenHeight_;
  Orientation orientation_ = Orientation::Default;
  AspectRatio aspectRatio_ = AspectRatio::Any;
  bool pointerHidden_ = false;
  IdleMode idleMode_ = IdleMode::Normal;
  std::shared_ptr<ContainerNode> root_;
  uint64_t revision_ = 0;
  std::optional<int64_t> lastUserInputUs_;
};

}  // namespace krw
