#pragma once
#include <atomic>
#include <string>

#include "platform/BackendCore.h"
#include "platform/device/DeviceProfile.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/linux/LinuxDevice.h"
#include "platform/loop/SystemClock.h"
#include "platform/scripted/ScriptedServices.h"

namespace krw {

// The player for real without a screen: the real clock, HTTP, files and device services (the
// launcher's restarts and relaunch alarms among them, as on a screen), with the in-memory
// display (captures still work) and the scripted web view and media players.
class HeadlessBackend : public ClockHolder<SystemClock>, public BackendCore, public ScriptedServices {
 public:
  HeadlessBackend(const LinuxDeviceSetup& setup, const DeviceProfile& profile);
  ~HeadlessBackend();
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  Platform& platform() { return platform_; }
  // Runs the loop, sleeping in curl's poll until the next deadline or another thread's post,
  // until quit() or a signal; the exit status quit() was given.
  int run();
  void quit(int exitStatus = 0) {
    exitStatus_ = exitStatus;
    quit_ = true;
  }

  CurlHttpClient http;
  LinuxDevice device;

 private:
  std::atomic<bool> quit_{false};
  int exitStatus_ = 0;
  Platform platform_;
};

}  // namespace krw
