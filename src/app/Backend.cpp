/*
 * Turns the launch options into one running backend behind a common interface, so that the caller
 * needs only the platform, run and quit. The device profile is settled first, since each backend
 * takes it at construction. A failure on the way gives a null pointer, with the reason passed up
 * through the error text.
 */
#include "app/Backend.h"

#include "platform/fs/ApplicationDescriptor.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/linux/GtkBackend.h"
#include "platform/linux/LinuxDeviceSetup.h"
#include "platform/sim/SimBackend.h"

namespace krw {

namespace {

class HeadlessRun : public Backend {
 public:
  HeadlessRun(const LinuxDeviceSetup& setup, const DeviceProfile& profile) : backend_(setup, profile) {}
  Platform& platform() override { return backend_.platform(); }
  int run() override { return backend_.run(); }
  void quit() override { backend_.quit(); }

 private:
  HeadlessBackend backend_;
};

// Holds a pointer where the headless wrapper holds a value, because creating the GTK backend can
// fail and hands back a null pointer then.
class GtkRun : public Backend {
 public:
  explicit GtkRun(std::unique_ptr<GtkBackend> backend) : backend_(std::move(backend)) {}
  Platform& platform() override { return backend_->platform(); }
  int run() override { return backend_->run(); }
  void quit() override { backend_->quit(); }

 private:
  std::unique_ptr<GtkBackend> backend_;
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
  // Only sets the flag: the step of virtual time in progress finishes first, and run() then leaves
  // its loop. The flag is a plain bool, so quit() belongs on the thread that runs the loop.
  void quit() override { quit_ = true; }

 private:
  SimBackend backend_;
  bool quit_ = false;
};

// Later layers win: the base, then the profile file, then the language option, then the version
// from the package. With "en" in the file and --language pt-BR the player sees pt-BR. Without a
// profile file the base is used as it is.
std::optional<DeviceProfile> profileFor(const LaunchOptions& options, const std::string& packageFolder,
                                        const DeviceProfile& base, std::string* error) {
  std::optional<DeviceProfile> profile = base;
  if (options.deviceProfile) {
    std::string why;
    profile = loadDeviceProfile(*options.deviceProfile, &why, base);
    if (!profile) {
      // The file's name goes before the reason, so the message shows which profile was refused; a
      // caller may pass null to do without it.
      if (error) *error = "device profile " + *options.deviceProfile + ": " + why;
      return std::nullopt;
    }
  }
  if (options.language) profile->language = *options.language;
  if (auto version = applicationDescriptorVersion(packageFolder)) profile->applicationVersion = *version;
  return profile;
}

}  // namespace

std::unique_ptr<Backend> makeBackend(const LaunchOptions& options, const std::string& packageFolder,
                                     std::string* error) {
  // Headless has the same device services as a screen: a restart ends the process for the
  // launcher, and the relaunch alarms are kept in its file.
  if (options.backend == BackendKind::Gtk || options.backend == BackendKind::Headless) {
    const LinuxDeviceSetup setup = linuxDeviceSetup(options.storage, options.args);
    // The profile starts from the facts of this machine here, while the simulated backend below
    // starts from the built-in defaults and so does not vary with the machine.
    auto profile = profileFor(options, packageFolder, machineDeviceProfile(setup), error);
    if (!profile) return nullptr;
    if (options.backend == BackendKind::Headless) return std::make_unique<HeadlessRun>(setup, *profile);
    auto backend = GtkBackend::create(setup, *profile, error);
    if (!backend) return nullptr;
    return std::make_unique<GtkRun>(std::move(backend));
  }
  auto profile = profileFor(options, packageFolder, DeviceProfile{}, error);
  if (!profile) return nullptr;
  SimOptions sim;
  sim.storageBase = options.storage;
  sim.profile = std::move(*profile);
  return std::make_unique<SimRun>(std::move(sim));
}

}  // namespace krw
