#include "SimWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace krw::test {

SimWorld::SimWorld(DeviceProfile profile, uint64_t seed, std::string storageBase)
    : storageBase_(storageBase.empty() ? temp.path() : std::move(storageBase)) {
  SimOptions options;
  options.storageBase = storageBase_;
  options.profile = std::move(profile);
  options.seed = seed;
  options.http = [this](const HttpRequest& request) { return server.handle(request); };
  backend = std::make_unique<SimBackend>(std::move(options));
}

// In whole microseconds, the clock's own unit: a remainder too small to be a step is no step to
// repeat for ever.
bool SimWorld::runUntil(const std::function<bool()>& condition, double limitSeconds, double step) {
  const auto stepUs = static_cast<int64_t>(std::llround(step * 1e6));
  if (stepUs <= 0) {
    ADD_FAILURE() << "runUntil: a step of " << step << " s does not advance the clock";
    return false;
  }
  const int64_t endUs = backend->clock.monoUs() + static_cast<int64_t>(std::llround(limitSeconds * 1e6));
  while (!condition()) {
    const int64_t nowUs = backend->clock.monoUs();
    if (nowUs >= endUs) return false;
    runFor(static_cast<double>(std::min(stepUs, endUs - nowUs)) / 1e6);
  }
  return true;
}

}  // namespace krw::test
