#pragma once
#include <cstdint>

namespace krw {

// Wall time is for stored times, schedules and the clock-plausibility check;
// monotonic time drives timers. The two move independently (a wall clock can jump).
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t wallMs() const = 0;  // milliseconds since the Unix epoch
  virtual int64_t monoUs() const = 0;  // monotonic microseconds, arbitrary origin
};

}  // namespace krw
