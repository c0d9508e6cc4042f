#pragma once
#include <cstdint>

#include "platform/loop/EventLoop.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/VirtualTime.h"

namespace krw {

// An event loop on virtual time, advanced deadline by deadline.
struct LoopRig {
  SimClock clock;
  EventLoop loop{clock};

  double now() const { return static_cast<double>(clock.monoUs()) / 1e6; }

  void runFor(double seconds) { runVirtualFor(clock, loop, seconds); }
};

}  // namespace krw
