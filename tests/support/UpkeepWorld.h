#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SimWorld.h"
#include "content-server/PlayLog.h"
#include "shell/PlayerApp.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw::test {

// The whole player on the sim backend, booted at its first frame, with every trace line kept
// and a device code, for the upkeep's scenarios.
class UpkeepWorld {
 public:
  struct Options {
    DeviceProfile profile;
    std::optional<int64_t> wallStartMs;  // the device clock at start; 2026-01-01 00:00 UTC by default
    bool deviceCode = true;              // the device key exists from the start
    bool boot = true;
    // false keeps the start hand-off _init_ from running, so that no playlist load starts and
    // only the test's own messages reach the play log.
    bool startHandOff = true;
    PlayerSettings settings;
  };

  // A world whose start hand-off never runs: no playlist load, only the test's own traffic.
  static Options quiet() {
    Options o;
    o.startHandOff = false;
    return o;
  }

  UpkeepWorld() : UpkeepWorld(Options{}) {}
  explicit UpkeepWorld(Options options);

  // Builds the application object and runs its first frame.
  void boot();
  void runFor(double seconds) { world.runFor(seconds); }

  Upkeep& upkeep() { return app->upkeep; }
  std::string code() const { return app->store.config.getCodigoParaURL(); }
  std::string root() const { return world.storageBase() + "/private"; }
  std::string readFile(const std::string& relative) const;
  bool fileExists(const std::string& relative) const;
  void writeFile(const std::string& relative, const std::string& text) const;

  // What the player sent so far to URLs that contain the text, in order.
  std::vector<SimHttpTransport::Sent> sentTo(const std::string& urlPart) const;
  std::vector<server::PlayLogMessage> playLog() { return world.server.playLog().messages(code()); }
  // Trace lines that contain the text.
  size_t tracesWith(const std::string& text) const;

  // Puts an item into a ring slot, as an add operation does.
  void putSlot(int slot, const std::string& hash, const std::string& info);

  SimWorld world;
  std::unique_ptr<PlayerApp> app;
  std::vector<std::string> traces;

 private:
  Options options_;
};

// The wall time of a local time of day on 2026-01-01 (local to the process's time zone).
int64_t localWallMs(int hour, int minute, int second, int dayOffset = 0);

}  // namespace krw::test
