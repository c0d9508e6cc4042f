#pragma once
#include <cmath>
#include <cstdint>

#include "platform/loop/EventLoop.h"
#include "platform/sim/SimClock.h"

namespace krw {

// Runs the loop on virtual time up to endUs: each deadline in turn, with the clock jumped to it.
inline void runVirtualUntil(SimClock& clock, EventLoop& loop, int64_t endUs) {
  for (;;) {
    loop.runDue();
    auto next = loop.nextDeadlineUs();
    if (!next || *next > endUs) break;
    clock.advanceTo(*next);
  }
  clock.advanceTo(endUs);
  loop.runDue();
}

inline void runVirtualFor(SimClock& clock, EventLoop& loop, double seconds) {
  runVirtualUntil(clock, loop, clock.monoUs() + static_cast<int64_t>(std::llround(seconds * 1e6)));
}

}  // namespace krw
