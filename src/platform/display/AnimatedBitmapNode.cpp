/*
 * Shows an animation's current frame and steps through the frames with one event-loop timer at a
 * time: play() sets the first deadline, and each advance() moves on a frame and sets the next,
 * wrapping to frame 0 after the last.
 */
#include "platform/display/AnimatedBitmapNode.h"

#include <utility>

namespace krw {

AnimatedBitmapNode::AnimatedBitmapNode(EventLoop& loop, AnimationPtr animation)
    : loop_(loop), animation_(std::move(animation)) {
  if (animation_) setSize(animation_->width(), animation_->height());
}

// The pending timer's callback holds this, so it must not outlive the node.
AnimatedBitmapNode::~AnimatedBitmapNode() { stop(); }

void AnimatedBitmapNode::play() {
  if (playing() || !animation_ || animation_->frameCount() < 2) return;
  nextDueUs_ = loop_.nowUs();
  scheduleNext();
}

void AnimatedBitmapNode::stop() {
  if (!playing()) return;
  loop_.cancel(timer_);
  timer_ = 0;
}

void AnimatedBitmapNode::gotoFrame(size_t index) {
  if (!animation_ || index >= animation_->frameCount() || index == current_) return;
  current_ = index;
  // Restarting counts the new frame's full delay from now, not from the old frame's deadline.
  if (playing()) {
    stop();
    play();
  }
  markChanged();
}

void AnimatedBitmapNode::scheduleNext() {
  // Deadlines add up from the start, so the animation keeps its pace however late a turn runs.
  nextDueUs_ += static_cast<int64_t>(animation_->delayMs(current_)) * 1000;
  timer_ = loop_.at(nextDueUs_, [this] { advance(); });
}

void AnimatedBitmapNode::advance() {
  timer_ = 0;
  current_ = (current_ + 1) % animation_->frameCount();
  scheduleNext();
  markChanged();
}

void AnimatedBitmapNode::paint(cairo_t* cr, double alpha) const {
  if (!animation_) return;
  picture_.paint(cr, animation_->frame(current_), width(), height(), alpha);
}

}  // namespace krw
