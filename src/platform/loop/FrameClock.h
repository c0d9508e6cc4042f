#pragma once
#include <cstdint>
#include <functional>
#include <map>

#include "platform/loop/EventLoop.h"

namespace krw {

// The display frame clock: ticks at the stage frame rate on the event loop.
// Frame-counted delays and tweens listen to it, so they stretch with the rate.
class FrameClock {
 public:
  using ListenerId = uint64_t;

  explicit FrameClock(EventLoop& loop, double fps = 12);
  ~FrameClock();
  FrameClock(const FrameClock&) = delete;
  FrameClock& operator=(const FrameClock&) = delete;

  double rate() const { return fps_; }
  void setRate(double fps);
  uint64_t frames() const { return frames_; }

  ListenerId listen(std::function<void()> onFrame);
  void unlisten(ListenerId id);

 private:
  void schedule();
  void tick();

  EventLoop& loop_;
  double fps_;
  uint64_t frames_ = 0;
  EventLoop::TimerId timer_ = 0;
  ListenerId nextId_ = 1;
  std::map<ListenerId, std::function<void()>> listeners_;
  // The listener being called, and where it goes should it stop listening meanwhile: it is
  // destroyed once it has returned.
  ListenerId running_ = 0;
  decltype(listeners_)::node_type leftWhileRunning_;
};

}  // namespace krw
