#pragma once
#include <cstdint>
#include <string>

#include "platform/Platform.h"
#include "platform/codec/KeyGenerator.h"
#include "platform/codec/Random.h"
#include "platform/device/DeviceProfile.h"
#include "platform/display/Stage.h"
#include "platform/display/Tweens.h"
#include "platform/fs/FileSystem.h"
#include "platform/loop/Timers.h"
#include "platform/net/SimHttpTransport.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimMediaFiles.h"
#include "platform/sim/SimMediaPlayer.h"
#include "platform/sim/SimRuntimeVideo.h"
#include "platform/sim/SimTemplateHost.h"
#include "platform/sim/SimWebView.h"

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
class SimBackend {
 public:
  explicit SimBackend(SimOptions options);
  SimBackend(const SimBackend&) = delete;
  SimBackend& operator=(const SimBackend&) = delete;

  Platform& platform() { return platform_; }
  void runFor(double seconds);
  double now() const { return static_cast<double>(clock.monoUs()) / 1e6; }

  SimOptions options;
  SimClock clock;
  EventLoop loop;
  FrameClock frames;
  Timers timers;
  Stage stage;
  Tweens tweens;
  FileSystem fs;
  SimHttpTransport http;
  KeyGenerator keys;
  Random random;
  SimDevice device;
  SimMediaFiles mediaFiles;
  SimMediaPlayer mediaPlayer;
  SimRuntimeVideo runtimeVideo;
  SimWebView webView;
  SimTemplateHost templates;

 private:
  Platform platform_;
};

}  // namespace krw
