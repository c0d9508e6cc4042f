#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/BackendCore.h"
#include "platform/device/DeviceProfile.h"
#include "platform/display/Bitmap.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/linux/GstMediaPlayer.h"
#include "platform/linux/GstRuntimeVideo.h"
#include "platform/linux/GtkWebView.h"
#include "platform/linux/LinuxDevice.h"
#include "platform/loop/SystemClock.h"
#include "platform/template/DeclarativeTemplateHost.h"

namespace Gtk {
class Overlay;
class Window;
}  // namespace Gtk

namespace krw {

// The player on a Linux box with a screen: one full-screen GTK window showing the display tree,
// the real clock, HTTP, files and device services, all on GLib's main loop in this one thread.
// Web pages are shown by WebKitGTK, the runtime's videos decoded by GStreamer into the display
// tree, native videos by a GStreamer view in the window's layer stack.
class GtkBackend : public ClockHolder<SystemClock>, public BackendCore {
 public:
  // Null and a message in *error when no display can be opened.
  static std::unique_ptr<GtkBackend> create(const LinuxDeviceSetup& setup, const DeviceProfile& profile,
                                            std::string* error = nullptr);
  ~GtkBackend();
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  Platform& platform() { return platform_; }
  // Runs GLib's main loop until quit(), SIGTERM or SIGINT; the exit status quit() was given.
  int run();
  void quit(int exitStatus = 0);

  // What the window shows, at the screen's size.
  BitmapPtr captureWindow() const;
  Gtk::Window& window();
  // The layer stack over the drawn stage, for the video and web views.
  Gtk::Overlay& layers();
  // How many times the window has drawn the stage.
  uint64_t drawCount() const;

  CurlHttpClient http;
  LinuxDevice device;
  GtkWebView pageView;
  GstRuntimeVideo videoDecoder;
  GstMediaPlayer nativeMediaPlayer;
  DeclarativeTemplateHost templateHost{loop, tweens};

 private:
  struct Ui;
  GtkBackend(const LinuxDeviceSetup& setup, const DeviceProfile& profile);
  void keepAwake(bool appWish);

  Platform platform_;
  std::unique_ptr<Ui> ui_;
  bool appKeepAwake_ = false;
  bool quitting_ = false;
  int exitStatus_ = 0;
};

}  // namespace krw
