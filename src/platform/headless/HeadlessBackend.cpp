#include "platform/headless/HeadlessBackend.h"

#include <algorithm>
#include <csignal>

namespace krw {

namespace {
volatile std::sig_atomic_t gStopSignal = 0;
void onStopSignal(int) { gStopSignal = 1; }

int screenSide(int value, int fallback) { return value > 0 ? value : fallback; }
}  // namespace

HeadlessBackend::HeadlessBackend(std::string storageBase, DeviceProfile profile)
    : loop(clock),
      frames(loop, 12),
      timers(loop, frames),
      stage(frames, screenSide(profile.display.widthPx, 1920), screenSide(profile.display.heightPx, 1080)),
      tweens(loop, frames),
      fs(loop),
      http(loop),
      keys(storageBase + "/.keys"),
      random(Random::fromSystem()),
      device(loop, profile),
      mediaPlayer(loop, mediaFiles),
      runtimeVideo(loop, mediaFiles),
      webView(loop),
      templates(loop),
      platform_{clock,
                loop,
                frames,
                timers,
                stage,
                tweens,
                fs,
                http,
                keys,
                random,
                device.app(),
                device.permissions(),
                device.appState(),
                device.restart(),
                device.crashReports(),
                device.packageInfo(),
                mediaPlayer,
                runtimeVideo,
                webView,
                templates,
                std::move(storageBase)} {}

int HeadlessBackend::run() {
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
  while (!quit_ && !gStopSignal) {
    loop.runDue();
    int waitMs = 100;  // short enough to notice a stop signal promptly
    if (auto next = loop.nextDeadlineUs()) {
      waitMs = static_cast<int>(std::clamp<int64_t>((*next - loop.nowUs() + 999) / 1000, 0, waitMs));
    }
    http.pump(waitMs);
  }
  return 0;
}

}  // namespace krw
