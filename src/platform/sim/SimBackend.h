#pragma once
#include <cstdint>
#include <string>

#include "platform/BackendCore.h"
#include "platform/device/DeviceProfile.h"
#include "platform/scripted/ScriptedServices.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimHttpTransport.h"

namespace krw {

struct SimOptions {
  std::string storageBase;  // a real folder: files are real in every backend
  DeviceProfile profile;
  uint64_t seed = 1;
  int64_t wallStartMs = 1767225600000;  // 2026-01-01T00:00:00Z
  SimHttpTransport::Handler http;       // usually the content server; none answers 404
};

// The deterministic backend: virtual time, the scripted device, web view and media players,
// an in-memory display and an in-process network. Files are real (below storageBase).
class SimBackend : public ClockHolder<SimClock>, public BackendCore, public ScriptedServices {
 public:
  explicit SimBackend(SimOptions options);
  SimBackend(const SimBackend&) = delete;
  SimBackend& operator=(const SimBackend&) = delete;

  Platform& platform() { return platform_; }
  void runFor(double seconds);
  double now() const { return static_cast<double>(clock.monoUs()) / 1e6; }

  SimOptions options;
  SimHttpTransport http;
  SimDevice device;

 private:
  FileSystem::NoSync noSync_;
  InlineWork inlineWork_;  // work meant for another thread runs at once, on virtual time
  Platform platform_;
};

}  // namespace krw
