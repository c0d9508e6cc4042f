/*
 * Runs a virtual-time loop together with real HTTP transfers. While a transfer is active, step()
 * pumps it and moves the virtual clock on by the real time spent; otherwise it jumps straight to
 * the next deadline.
 */
#include "LoopbackBackend.h"

#include <algorithm>
#include <chrono>

namespace krw::test {

namespace {
constexpr int kPumpMs = 5;
}  // namespace

LoopbackBackend::LoopbackBackend(const std::string& storageBase, const DeviceProfile& profile)
    : BackendCore(clock, storageBase, profile, Random(1)),
      ScriptedServices(loop),
      http(loop),
      device(loop, profile),
      platform_(platformWith(clock, http, device, storageBase, media())) {}

void LoopbackBackend::step(int64_t endUs) {
  loop.runDue();
  if (http.activeTransfers() > 0) {
    int waitMs = kPumpMs;
    if (auto next = loop.nextDeadlineUs())
      waitMs = static_cast<int>(std::clamp<int64_t>((*next - clock.monoUs()) / 1000, 0, kPumpMs));
    const auto start = std::chrono::steady_clock::now();
    http.pump(waitMs);
    const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    clock.advanceTo(std::min(endUs, clock.monoUs() + spent.count()));
    return;
  }
  const auto next = loop.nextDeadlineUs();
  clock.advanceTo(next ? std::min(*next, endUs) : endUs);
}

void LoopbackBackend::runFor(double seconds) {
  const int64_t endUs = clock.monoUs() + static_cast<int64_t>(seconds * 1e6);
  while (clock.monoUs() < endUs) step(endUs);
  // step() runs due work before it moves the clock, so work due exactly at the end is still open
  // here.
  loop.runDue();
}

bool LoopbackBackend::runUntil(const std::function<bool()>& condition, double limitSeconds) {
  const int64_t endUs = clock.monoUs() + static_cast<int64_t>(limitSeconds * 1e6);
  while (!condition()) {
    if (clock.monoUs() >= endUs) return false;
    step(endUs);
  }
  return true;
}

}  // namespace krw::test
