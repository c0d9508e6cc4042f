/*
 * Collects what the environment, the process's own path and the sound probe say into one setup,
 * then derives the default device profile from it. linuxDeviceSetup() comes first, since
 * machineDeviceProfile() takes the system root and the launch reason from its result. A fact that
 * cannot be read leaves a default or an empty value instead of stopping the start.
 */
#include "platform/linux/LinuxDeviceSetup.h"


#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/fs/VersionsFolder.h"
#include "platform/linux/Autostart.h"
#include "platform/linux/LauncherProtocol.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/linux/SoundOutput.h"

#ifndef KRW_APP_VERSION
#error "KRW_APP_VERSION must name the application version"
#endif

namespace krw {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// An unreadable link gives "", which later leaves the start command empty.
std::string ownExecutable() {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? "" : path.string();
}

}  // namespace

LaunchReason launchReasonNamed(const char* name) {
  if (!name) return LaunchReason::User;
  if (std::strcmp(name, "boot") == 0) return LaunchReason::Boot;
  if (std::strcmp(name, "alarm") == 0) return LaunchReason::Alarm;
  if (std::strcmp(name, "restart") == 0) return LaunchReason::Restart;
  return LaunchReason::User;
}

LinuxDeviceSetup linuxDeviceSetup(const std::string& storageBase, const std::vector<std::string>& playerArgs) {
  LinuxDeviceSetup setup;
  setup.storageBase = storageBase;
  setup.autostartPath = autostartEntryPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (const char* tz = std::getenv("TZ")) setup.tz = tz;
  setup.underLauncher = env(kEnvUnderLauncher) == "1";
  setup.launchReason = launchReasonNamed(std::getenv(kEnvLaunchReason));
  // systemRoot still has its default "/" here, so the sound probe looks at the real /dev.
  const AudioSinkChoice sound =
      chooseAudioSink(env("KRW_AUDIO_SINK"), {setup.systemRoot, env("XDG_RUNTIME_DIR"), env("PULSE_SERVER")});
  setup.audioSink = sound.sink;
  setup.silentSound = sound.silent;
  std::string self = ownExecutable();
  std::string launcher = env(kEnvLauncherPath);
  // With no launcher in the environment, the one in the player's own folder is assumed:
  // /opt/k/kerrowan gives /opt/k/kerrowan-launcher.
  if (launcher.empty() && !self.empty())
    launcher = (std::filesystem::path(self).parent_path() / "kerrowan-launcher").string();
  // An installed player starts at boot as whatever version is current then, not as this one.
  if (const auto versions = VersionsFolder::of(applicationFolderOf(self))) {
    // Both paths are replaced together, so launcher and player come from the same start folder.
    // This overrides a launcher path given by the environment too.
    self = versions->startPath("kerrowan");
    launcher = versions->startPath("kerrowan-launcher");
  }
  // Both paths are needed; if one is unknown, startCommand stays empty. The player's own arguments
  // go unchanged after the "--".
  if (!launcher.empty() && !self.empty()) {
    setup.startCommand = {launcher, "--boot", "--player", self, "--"};
    setup.startCommand.insert(setup.startCommand.end(), playerArgs.begin(), playerArgs.end());
  }
  return setup;
}

DeviceProfile machineDeviceProfile(const LinuxDeviceSetup& setup) {
  DeviceProfile profile;
  // An absent or blank DMI text leaves the default profile's value in place.
  if (auto vendor = readDmiText(setup.systemRoot, "sys_vendor")) profile.device->manufacturer = *vendor;
  if (auto product = readDmiText(setup.systemRoot, "product_name")) profile.device->model = *product;
  profile.system = readSystemFacts();
  profile.launchReason = setup.launchReason;
  profile.applicationVersion = KRW_APP_VERSION;
  profile.applicationId = "org.kerrowan.player";
  profile.runtimeVersion = "linux-1";
  profile.installerPackageName = "";
  return profile;
}

}  // namespace krw
