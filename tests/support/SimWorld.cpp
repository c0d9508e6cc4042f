#include "SimWorld.h"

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

bool SimWorld::runUntil(const std::function<bool()>& condition, double limitSeconds, double step) {
  const double end = now() + limitSeconds;
  while (!condition()) {
    if (now() >= end) return false;
    runFor(std::min(step, end - now()));
  }
  return true;
}

}  // namespace krw::test
