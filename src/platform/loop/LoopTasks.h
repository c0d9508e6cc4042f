#pragma once
#include <algorithm>
#include <memory>
#include <set>

#include "platform/loop/EventLoop.h"

namespace krw {

// Schedules a service's events on the loop: they always arrive later, never inside the call
// that caused them, and none runs once its owner is gone.
class LoopTasks {
 public:
  explicit LoopTasks(EventLoop& loop) : loop_(loop) {}
  ~LoopTasks() {
    for (auto id : pending_) loop_.cancel(id);
  }
  LoopTasks(const LoopTasks&) = delete;
  LoopTasks& operator=(const LoopTasks&) = delete;

  EventLoop& loop() { return loop_; }
  double nowSeconds() const { return static_cast<double>(loop_.nowUs()) / 1e6; }

  // Runs task after the delay; 0 means at the loop's next turn.
  EventLoop::TimerId after(double seconds, Task task) {
    auto id = std::make_shared<EventLoop::TimerId>(0);
    const auto delayUs = static_cast<int64_t>(std::max(0.0, seconds) * 1e6);
    *id = loop_.after(delayUs, [this, id, task = std::move(task)] {
      pending_.erase(*id);
      task();
    });
    pending_.insert(*id);
    return *id;
  }

  // Runs task at the loop's next round, in order with everything else posted there.
  void post(Task task) {
    loop_.post([alive = std::weak_ptr<void>(alive_), task = std::move(task)] {
      if (alive.lock()) task();
    });
  }

  void cancel(EventLoop::TimerId id) {
    if (pending_.erase(id)) loop_.cancel(id);
  }

 private:
  EventLoop& loop_;
  std::set<EventLoop::TimerId> pending_;
  std::shared_ptr<void> alive_ = std::make_shared<char>();  // what the posted tasks check
};

}  // namespace krw
