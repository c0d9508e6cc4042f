/*
 * Wires a stage, its frame clock and its tweens to one simulated clock, which runFor() moves on.
 */
#pragma once
#include <cstdint>

#include "platform/display/Stage.h"
#include "platform/display/Tweens.h"
#include "platform/loop/EventLoop.h"
#include "platform/loop/FrameClock.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/VirtualTime.h"

namespace krw::test {

// A stage with its frame clock and fades on virtual time.
struct DisplayRig {
  explicit DisplayRig(int width = 64, int height = 48, double fps = 12)
      : frames(loop, fps), stage(frames, width, height) {}

  // Members are built in this order, and each takes references to earlier ones, so the clock must
  // stay first.
  SimClock clock;
  EventLoop loop{clock};
  FrameClock frames;
  Tweens tweens{loop, frames};
  Stage stage;

  double now() const { return static_cast<double>(clock.monoUs()) / 1e6; }

  void runFor(double seconds) { runVirtualFor(clock, loop, seconds); }
};

}  // namespace krw::test
