/*
 * Runs the event loop on the calling thread, taking turns between due tasks and HTTP transfers.
 * The device's exit hook and the signal handler only set flags, so a turn in progress is finished
 * before run returns.
 */
#include "platform/headless/HeadlessBackend.h"

#include <algorithm>
#include <csignal>

namespace krw {

namespace {
volatile std::sig_atomic_t gStopSignal = 0;
void onStopSignal(int) { gStopSignal = 1; }

}  // namespace

HeadlessBackend::HeadlessBackend(const LinuxDeviceSetup& setup, const DeviceProfile& profile)
    : BackendCore(clock, setup.storageBase, profile, Random::fromSystem()),
      ScriptedServices(loop),
      http(loop),
      device(loop, profile, setup),
      platform_(platformWith(clock, http, device, setup.storageBase, media())) {
  device.restart().setExitHook([this](int status) { quit(status); });
  loop.setThreadWakeHook([this] { http.wakePump(); });
}

// Before the client goes: the off-loop work's thread may still post.
HeadlessBackend::~HeadlessBackend() {
  loop.setThreadWakeHook(nullptr);
  device.restart().setExitHook(nullptr);
}

int HeadlessBackend::run() {
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
  while (!quit_ && !gStopSignal) {
    loop.runDue();
    int waitMs = 100;  // short enough to notice a stop signal promptly
    if (auto next = loop.nextDeadlineUs()) {
      // Rounds up to whole milliseconds so that the wait does not end just before the deadline:
      // 2300 us ahead waits 3 ms. An overdue deadline gives 0, and one far ahead is cut to 100.
      waitMs = static_cast<int>(std::clamp<int64_t>((*next - loop.nowUs() + 999) / 1000, 0, waitMs));
    }
    http.pump(waitMs);
  }
  return exitStatus_;
}

}  // namespace krw
