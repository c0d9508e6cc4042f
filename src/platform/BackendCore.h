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

namespace krw {

// Holds a backend's clock, so that it is built before the loop that reads it.
template <class C>
struct ClockHolder {
  C clock;
};

// The services that each backend builds its own way: real ones on a screen, scripted ones in
// sim and headless.
struct BackendMedia {
  WebView& webView;
  RuntimeVideo& runtimeVideo;
  MediaPlayer& nativePlayer;
  TemplateHost& templates;
};

// What every backend composes the same way: the loop on the backend's clock, the frame clock,
// timers, the display, files and keys.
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
  ThreadWork offLoop;

 protected:
  // The service set over these parts and the backend's own clock, network, device and media
  // services, and its own off-loop work where it has one.
  template <class Device>
  Platform platformWith(Clock& clock, HttpClient& http, Device& device, std::string storageBase,
                        const BackendMedia& media, OffLoopWork* work = nullptr) {
    return Platform{clock,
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
                    media.nativePlayer,
                    media.runtimeVideo,
                    media.webView,
                    media.templates,
                    work ? *work : offLoop,
                    std::move(storageBase)};
  }
};

}  // namespace krw
