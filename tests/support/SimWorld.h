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
  explicit SimWorld(DeviceProfile profile = {}, uint64_t seed = 1);

  Platform& platform() { return backend->platform(); }
  const Platform& platform() const { return backend->platform(); }
  const std::string& storageBase() const { return temp.path(); }

  void runFor(double seconds) { backend->runFor(seconds); }
  // Runs until the condition holds (checked after every step of at most `step` seconds);
  // returns whether it held within the limit.
  bool runUntil(const std::function<bool()>& condition, double limitSeconds, double step = 0.05);
  double now() const { return backend->now(); }

  TempDir temp;
  server::ContentServer server;
  std::unique_ptr<SimBackend> backend;
};

}  // namespace krw::test
