#pragma once
#include <atomic>
#include <string>

#include "platform/BackendCore.h"
#include "platform/device/DeviceProfile.h"
#include "platform/loop/SystemClock.h"
#include "platform/net/CurlHttpClient.h"
#include "platform/sim/SimDevice.h"

namespace krw {

// The player for real without a screen: the real clock, HTTP and files, with the in-memory
// display (captures still work) and the scripted device, web view and media players.
class HeadlessBackend : public ClockHolder<SystemClock>, public BackendCore {
 public:
  HeadlessBackend(std::string storageBase, DeviceProfile profile);
  ~HeadlessBackend();
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  Platform& platform() { return platform_; }
  // Runs the loop, sleeping in curl's poll until the next deadline or another thread's post,
  // until quit() or a signal.
  int run();
  void quit() { quit_ = true; }

  CurlHttpClient http;
  SimDevice device;

 private:
  std::atomic<bool> quit_{false};
  Platform platform_;
};

}  // namespace krw
