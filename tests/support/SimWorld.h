#pragma once
#include <functional>
#include <memory>
#include <string>

#include "TempDir.h"
#include "content-server/ContentServer.h"
#include "platform/sim/SimBackend.h"

namespace krw::test {

// A whole platform on the sim backend around a fresh temporary storage root, with the content
// server mounted in-process behind the sim transport. Time is virtual: runFor(3600) is an hour.
class SimWorld {
 public:
  // storageBase: an existing folder to keep the storage in, so that a later world (the next run
  // of the same device) finds it; "" for a fresh temporary one.
  explicit SimWorld(DeviceProfile profile = {}, uint64_t seed = 1, std::string storageBase = {});

  Platform& platform() { return backend->platform(); }
  const Platform& platform() const { return backend->platform(); }
  const std::string& storageBase() const { return storageBase_; }

  void runFor(double seconds) { backend->runFor(seconds); }
  // Runs until the condition holds (checked after every step of at most `step` seconds);
  // returns whether it held within the limit.
  bool runUntil(const std::function<bool()>& condition, double limitSeconds, double step = 0.05);
  double now() const { return backend->now(); }

  TempDir temp;
  std::string storageBase_;
  server::ContentServer server;
  std::unique_ptr<SimBackend> backend;
};

}  // namespace krw::test
