#pragma once
#include <cstdint>

#include "platform/loop/EventLoop.h"
#include "platform/sim/SimClock.h"

namespace krw {

// An event loop on virtual time, advanced deadline by deadline.
struct LoopRig {
  SimClock clock;
  EventLoop loop{clock};

  double now() const { return static_cast<double>(clock.monoUs()) / 1e6; }

  void runFor(double seconds) {
    const int64_t end = clock.monoUs() + static_cast<int64_t>(seconds * 1e6);
    for (;;) {
      loop.runDue();
      auto next = loop.nextDeadlineUs();
      if (!next || *next > end) break;
      clock.advanceTo(*next);
    }
    clock.advanceTo(end);
    loop.runDue();
  }
};

}  // namespace krw
