#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/device/OwnedAppExtension.h"
#include "platform/device/OwnedPermissions.h"
#include "platform/display/Tweens.h"
#include "platform/fs/FileSystem.h"
#include "platform/loop/FrameClock.h"
#include "platform/loop/Timers.h"
#include "platform/media/OwnedMediaPlayer.h"
#include "platform/net/OwnedRequests.h"
#include "platform/web/OwnedWebView.h"
#include "shell/TraceSink.h"

namespace krw {

class Shell;
class Store;
class Playlist;
class Engine;
class Players;
class Web;
class Upkeep;

// The telemetry switch code of an installation that sets none of its own.
inline constexpr const char* kDefaultTelemetrySwitchCode = "8390274617+50382";

// What one installation sets beside the platform.
struct PlayerSettings {
  // The whole content of the telemetry switch file that turns the daily trace files on.
  std::string telemetrySwitchCode = kDefaultTelemetrySwitchCode;
  // "HOST:PORT": every host of every built-in host group points at that one server.
  std::optional<std::string> server;
  // A debug build: tracing from the start, the device record and display metrics on the console.
  bool debugBuild = false;
  // The folder of the application package's own files ("assets/app/logo-mini.png").
  std::string packageBase;
  // The running version's folder (versions/NAME of an installed player, else the executable's).
  std::string applicationFolder;
  // The desktop edition: the update decision installs newer versions (fixed when built).
  bool desktopEdition = false;
  // Debug (2) or info (3): lines up to that level reach the console even while tracing is off.
  int consoleTraceLevel = kTraceError;
  // The longest body an entertainment package or a movie template may have: far above any real
  // one, so that a body that never ends fails its download instead of filling the disk.
  uint64_t maxPackageBytes = uint64_t{512} << 20;
};

// The application object: one per run, on one event loop. It owns one object per subsystem,
// which reach each other through it (app.engine..., app.shell.closing()), and runs the
// start-up script at the first display frame.
class PlayerApp {
 public:
  PlayerApp(Platform& platform, PlayerSettings settings = {});
  ~PlayerApp();
  PlayerApp(const PlayerApp&) = delete;
  PlayerApp& operator=(const PlayerApp&) = delete;

 private:
  // The application's own timers, fades, requests, file completions and listeners over the
  // backend's: whatever it still has scheduled, fading, in flight or listening dies with it. Built
  // first, so that what the subsystems leave behind them goes after they have gone.
  Timers timers_;
  Tweens tweens_;
  OwnedRequests requests_;
  FileSystem files_;
  OwnedAppExtension extension_;
  OwnedPermissions permissions_;
  OwnedMediaPlayer mediaPlayer_;
  OwnedWebView webView_;

  Platform ownPlatform(const Platform& p);

 public:
  // The backend's services, with the application's own timers, fades, requests, file completions
  // and listeners.
  Platform platform;
  const PlayerSettings settings;

 private:
  // The subsystems live apart so that this header need not include theirs. Each is built in
  // this order and bound to its name below before the next is built; they end in reverse order.
  std::unique_ptr<Shell> shell_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Playlist> playlist_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Players> players_;
  std::unique_ptr<Web> web_;
  std::unique_ptr<Upkeep> upkeep_;

 public:
  Shell& shell;
  Store& store;
  Playlist& playlist;
  Engine& engine;
  Players& players;
  Web& web;
  Upkeep& upkeep;

  // Ends the run; the backend stops driving the loop. Set by whoever runs the application.
  std::function<void()> quit;

 private:
  FrameClock::ListenerId firstFrame_ = 0;
};

}  // namespace krw
