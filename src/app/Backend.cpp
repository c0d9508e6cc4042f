#include "app/Backend.h"

#include "platform/headless/HeadlessBackend.h"
#include "platform/sim/SimBackend.h"

namespace krw {

namespace {

class HeadlessRun : public Backend {
 public:
  HeadlessRun(const std::string& storage, DeviceProfile profile) : backend_(storage, std::move(profile)) {}
  Platform& platform() override { return backend_.platform(); }
  int run() override { return backend_.run(); }
  void quit() override { backend_.quit(); }

 private:
  HeadlessBackend backend_;
};

// Virtual time, as fast as the machine goes, until the player quits.
class SimRun : public Backend {
 public:
  explicit SimRun(SimOptions options) : backend_(std::move(options)) {}
  Platform& platform() override { return backend_.platform(); }
  int run() override {
    while (!quit_) backend_.runFor(1);
    return 0;
  }
  void quit() override { quit_ = true; }

 private:
  SimBackend backend_;
  bool quit_ = false;
};

}  // namespace

std::unique_ptr<Backend> makeBackend(const LaunchOptions& options, std::string* error) {
  DeviceProfile profile;
  if (options.deviceProfile) {
    std::string why;
    auto loaded = loadDeviceProfile(*options.deviceProfile, &why);
    if (!loaded) {
      if (error) *error = "device profile " + *options.deviceProfile + ": " + why;
      return nullptr;
    }
    profile = std::move(*loaded);
  }
  if (options.language) profile.language = *options.language;

  switch (options.backend) {
    case BackendKind::Headless:
      return std::make_unique<HeadlessRun>(options.storage, std::move(profile));
    case BackendKind::Sim: {
      SimOptions sim;
      sim.storageBase = options.storage;
      sim.profile = std::move(profile);
      return std::make_unique<SimRun>(std::move(sim));
    }
    case BackendKind::Gtk:
      break;
  }
  if (error) *error = "the gtk backend is not part of this build; use --backend headless or sim";
  return nullptr;
}

}  // namespace krw
