// Virtual seconds simulated per wall second: an idle loop with 50 live timers,
// and the same with a 60 fps frame clock.
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/loop/Timers.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/VirtualTime.h"

namespace {

double virtualSecondsPerWallSecond(double fps, double virtualSeconds) {
  krw::SimClock clock;
  krw::EventLoop loop(clock);
  krw::FrameClock frames(loop, fps);
  krw::Timers timers(loop, frames);
  std::vector<krw::Delay> live;
  long fired = 0;
  for (int i = 0; i < 50; ++i) live.push_back(timers.repeatCall(0.5 + i * 0.1, [&fired] { ++fired; }));

  const auto start = std::chrono::steady_clock::now();
  const int64_t end = static_cast<int64_t>(virtualSeconds * 1e6);
  krw::runVirtualUntil(clock, loop, end);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("  (%ld timer calls, %llu frames)\n", fired, static_cast<unsigned long long>(frames.frames()));
  return virtualSeconds / wall;
}

}  // namespace

int main() {
  // The frame clock cannot be switched off; at 0.1 fps it is negligible beside 50 timers.
  const double idle = virtualSecondsPerWallSecond(0.1, 7 * 24 * 3600.0);
  std::printf("idle loop, 50 live timers: %.0f virtual s per wall s\n", idle);
  const double framed = virtualSecondsPerWallSecond(60, 24 * 3600.0);
  std::printf("50 live timers + 60 fps frame clock: %.0f virtual s per wall s\n", framed);
  return 0;
}
