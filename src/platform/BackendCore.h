#pragma once
#include <string>

#include "platform/Platform.h"
#include "platform/codec/KeyGenerator.h"
#include "platform/codec/Random.h"
#include "platform/device/DeviceProfile.h"
#include "platform/display/Stage.h"
#include "platform/display/Tweens.h"
#include "platform/fs/FileSystem.h"
#include "platform/loop/OffLoopWork.h"
#include "platform/loop/Timers.h"
#include "platform/sim/SimMediaFiles.h"
#include "platform/sim/SimMediaPlayer.h"
#include "platform/sim/SimRuntimeVideo.h"
#include "platform/sim/SimTemplateHost.h"
#include "platform/sim/SimWebView.h"

namespace krw {

// Holds a backend's clock, so that it is built before the loop that reads it.
template <class C>
struct ClockHolder {
  C clock;
};

// What every backend composes the same way: the loop on the backend's clock, the frame clock,
// timers, the display, files and keys, and the scripted media players, web view and template
// host (the real ones arrive with their own backends).
class BackendCore {
 public:
  BackendCore(const Clock& clock, const std::string& storageBase, const DeviceProfile& profile, Random rng);
  BackendCore(const BackendCore&) = delete;
  BackendCore& operator=(const BackendCore&) = delete;

  EventLoop loop;
  FrameClock frames;
  Timers timers;
  Stage stage;
  Tweens tweens;
  FileSystem fs;
  KeyGenerator keys;
  Random random;
  SimMediaFiles mediaFiles;
  SimMediaPlayer mediaPlayer;
  SimRuntimeVideo runtimeVideo;
  SimWebView webView;
  SimTemplateHost templates;
  ThreadWork offLoop;

 protected:
  // The service set over these parts and the backend's own clock, network and device, and the
  // backend's own web view, video decoder, native media player, template host and off-loop work
  // where it has them.
  template <class Device>
  Platform platformWith(Clock& clock, HttpClient& http, Device& device, std::string storageBase,
                        WebView* web = nullptr, RuntimeVideo* video = nullptr, MediaPlayer* nativePlayer = nullptr,
                        TemplateHost* templateHost = nullptr, OffLoopWork* work = nullptr) {
    return Platform{clock,         loop,       frames, timers, stage,
                    tweens,        fs,         http,   keys,   random,
                    device.app(),  device.permissions(), device.appState(), device.restart(), device.crashReports(),
                    device.packageInfo(), nativePlayer ? *nativePlayer : mediaPlayer, video ? *video : runtimeVideo,
                    web ? *web : webView, templateHost ? *templateHost : templates,
                    work ? *work : offLoop, std::move(storageBase)};
  }
};

}  // namespace krw
