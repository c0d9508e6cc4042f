#include "platform/loop/FrameClock.h"

#include <algorithm>

namespace krw {

FrameClock::FrameClock(EventLoop& loop, double fps) : loop_(loop), fps_(std::clamp(fps, 0.1, 240.0)) { schedule(); }

FrameClock::~FrameClock() {
  loop_.cancel(timer_);
  auto listeners = std::move(listeners_);  // their owners may unlisten while being destroyed
  listeners_.clear();
}

void FrameClock::setRate(double fps) {
  fps = std::clamp(fps, 0.1, 240.0);
  if (fps == fps_) return;
  fps_ = fps;
  loop_.cancel(timer_);
  schedule();
}

void FrameClock::schedule() {
  timer_ = loop_.after(static_cast<int64_t>(1e6 / fps_), [this] { tick(); });
}

void FrameClock::tick() {
  ++frames_;
  schedule();
  // Listeners may add or remove listeners as they run: the frame reaches those that listened
  // when it began (a newer one has a higher id) and still listen when their turn comes.
  const ListenerId newer = nextId_;
  for (auto it = listeners_.begin(); it != listeners_.end() && it->first < newer;) {
    const ListenerId id = it->first;
    running_ = id;
    it->second();
    running_ = 0;
    { auto gone = std::move(leftWhileRunning_); }  // its going may remove others: look up after
    it = listeners_.upper_bound(id);
  }
}

FrameClock::ListenerId FrameClock::listen(std::function<void()> onFrame) {
  ListenerId id = nextId_++;
  listeners_.emplace(id, std::move(onFrame));
  return id;
}

void FrameClock::unlisten(ListenerId id) {
  auto node = listeners_.extract(id);  // destroyed after the table is consistent again
  if (node && id == running_) leftWhileRunning_ = std::move(node);
}

}  // namespace krw
