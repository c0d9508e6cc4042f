#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/display/Animation.h"
#include "platform/display/Node.h"
#include "platform/display/ScaledPicture.h"
#include "platform/loop/EventLoop.h"

namespace krw {

// An animated picture that runs at its own rate: each frame stays for its own delay, timed
// on the event loop (virtual time in sim), independent of the stage frame rate. It loops
// until stopped. The loop must outlive the node.
class AnimatedBitmapNode : public Node {
 public:
  AnimatedBitmapNode(EventLoop& loop, AnimationPtr animation);
  ~AnimatedBitmapNode() override;

  using Node::setSize;

  const AnimationPtr& animation() const { return animation_; }
  double frameRate() const { return animation_ ? animation_->frameRate() : 0.0; }

  // From the current frame, which shows for its full delay.
  void play();
  void stop();
  bool playing() const { return timer_ != 0; }
  size_t currentFrame() const { return current_; }
  void gotoFrame(size_t index);

  void paint(cairo_t* cr, double alpha) const override;

 private:
  void scheduleNext();
  void advance();

  EventLoop& loop_;
  AnimationPtr animation_;
  size_t current_ = 0;
  EventLoop::TimerId timer_ = 0;
  int64_t nextDueUs_ = 0;
  ScaledPicture picture_;
};

}  // namespace krw
