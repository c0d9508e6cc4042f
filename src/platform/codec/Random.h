#pragma once
#include <unistd.h>

#include <cstdint>
#include <random>

namespace krw {

// Random numbers from one seeded generator: the sim backend passes a fixed seed so a run
// repeats exactly; the real backends seed from the system.
class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}
  static Random fromSystem() {
    uint64_t seed = 0;
    // getentropy only fails without a kernel source; the process id is then better than nothing.
    if (::getentropy(&seed, sizeof seed) != 0) seed = static_cast<uint64_t>(::getpid());
    return Random(seed);
  }

  // Uniform in [0, 1).
  double unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

  // Uniform from min to max, both included; min when the range is empty (max < min).
  int64_t intInRange(int64_t min, int64_t max) {
    if (max <= min) return min;
    return std::uniform_int_distribution<int64_t>(min, max)(engine_);
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace krw
