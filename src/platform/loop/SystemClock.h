#pragma once
#include <chrono>

#include "platform/loop/Clock.h"

namespace krw {

// The real clock, used by the headless and gtk backends. The only place that reads the time.
class SystemClock : public Clock {
 public:
  int64_t wallMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
  int64_t monoUs() const override {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
  }
};

}  // namespace krw
