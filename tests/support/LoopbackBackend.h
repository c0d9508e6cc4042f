#pragma once
#include <functional>
#include <string>

#include "platform/BackendCore.h"
#include "platform/device/DeviceProfile.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/scripted/ScriptedServices.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimDevice.h"

namespace krw::test {

// The sim backend with libcurl for its network: real requests to a server on loopback, while
// the waits between them (retry delays, polls, frames) pass in virtual time. While transfers
// run, time moves as fast as the wall clock, so curl's own timers stay meaningful; with none
// running it jumps to the next deadline.
class LoopbackBackend : public ClockHolder<SimClock>, public BackendCore, public ScriptedServices {
 public:
  LoopbackBackend(const std::string& storageBase, const DeviceProfile& profile = {});
  LoopbackBackend(const LoopbackBackend&) = delete;
  LoopbackBackend& operator=(const LoopbackBackend&) = delete;

  Platform& platform() { return platform_; }
  double now() const { return static_cast<double>(clock.monoUs()) / 1e6; }
  void runFor(double seconds);
  // Runs until the condition holds; false when it did not within the limit (in virtual seconds).
  bool runUntil(const std::function<bool()>& condition, double limitSeconds);

  CurlHttpClient http;
  SimDevice device;

 private:
  void step(int64_t endUs);

  Platform platform_;
};

}  // namespace krw::test
