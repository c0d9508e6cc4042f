#pragma once
#include "platform/loop/Clock.h"

namespace krw {

// Virtual time: the monotonic part only moves forward when the world advances it;
// the wall part can be set or made to jump on its own, like a device clock corrected by the network.
class SimClock : public Clock {
 public:
  explicit SimClock(int64_t wallStartMs = 1767225600000 /* 2026-01-01T00:00:00Z */) : wallOffsetMs_(wallStartMs) {}
  int64_t wallMs() const override { return wallOffsetMs_ + monoUs_ / 1000; }
  int64_t monoUs() const override { return monoUs_; }

  void advanceTo(int64_t monoUs) {
    if (monoUs > monoUs_) monoUs_ = monoUs;
  }
  void setWallMs(int64_t wallMs) { wallOffsetMs_ = wallMs - monoUs_ / 1000; }
  void jumpWallMs(int64_t deltaMs) { wallOffsetMs_ += deltaMs; }

 private:
  int64_t monoUs_ = 0;
  int64_t wallOffsetMs_;
};

}  // namespace krw
