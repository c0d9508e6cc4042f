#pragma once
#include <atomic>
#include <string>

#include "platform/Platform.h"
#include "platform/codec/KeyGenerator.h"
#include "platform/codec/Random.h"
#include "platform/device/DeviceProfile.h"
#include "platform/display/Stage.h"
#include "platform/display/Tweens.h"
#include "platform/fs/FileSystem.h"
#include "platform/loop/SystemClock.h"
#include "platform/loop/Timers.h"
#include "platform/net/CurlHttpClient.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimMediaFiles.h"
#include "platform/sim/SimMediaPlayer.h"
#include "platform/sim/SimRuntimeVideo.h"
#include "platform/sim/SimTemplateHost.h"
#include "platform/sim/SimWebView.h"

namespace krw {

// The player for real without a screen: the real clock, HTTP and files, with the in-memory
// display (captures still work) and the scripted device, web view and media players.
class HeadlessBackend {
 public:
  HeadlessBackend(std::string storageBase, DeviceProfile profile);
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  Platform& platform() { return platform_; }
  // Runs the loop, sleeping in curl's poll until the next deadline, until quit() or a signal.
  int run();
  void quit() { quit_ = true; }

  SystemClock clock;
  EventLoop loop;
  FrameClock frames;
  Timers timers;
  Stage stage;
  Tweens tweens;
  FileSystem fs;
  CurlHttpClient http;
  KeyGenerator keys;
  Random random;
  SimDevice device;
  SimMediaFiles mediaFiles;
  SimMediaPlayer mediaPlayer;
  SimRuntimeVideo runtimeVideo;
  SimWebView webView;
  SimTemplateHost templates;

 private:
  std::atomic<bool> quit_{false};
  Platform platform_;
};

}  // namespace krw
