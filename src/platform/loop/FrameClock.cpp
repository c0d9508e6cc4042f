#include "platform/loop/FrameClock.h"

#include <algorithm>
#include <vector>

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
  // Listeners may add or remove listeners while we run; iterate over a snapshot of ids.
  std::vector<ListenerId> ids;
  ids.reserve(listeners_.size());
  for (auto& [id, fn] : listeners_) ids.push_back(id);
  for (ListenerId id : ids) {
    auto it = listeners_.find(id);
    if (it == listeners_.end()) continue;
    auto fn = it->second;  // copy: the listener may unlisten itself
    fn();
  }
}

FrameClock::ListenerId FrameClock::listen(std::function<void()> onFrame) {
  ListenerId id = nextId_++;
  listeners_.emplace(id, std::move(onFrame));
  return id;
}

void FrameClock::unlisten(ListenerId id) {
  auto node = listeners_.extract(id);  // destroyed after the table is consistent again
}

}  // namespace krw
