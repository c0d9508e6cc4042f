#pragma once
#include "platform/device/DeviceProfile.h"
#include "platform/device/ProfilePackageInfo.h"
#include "platform/linux/LauncherProtocol.h"
#include "platform/linux/LinuxAppExtension.h"
#include "platform/linux/LinuxCrashReports.h"
#include "platform/linux/LinuxDeviceServices.h"
#include "platform/linux/LinuxDeviceSetup.h"

namespace krw {

// Every Android-facing service on a real Linux box. Build the profile over the machine's facts:
//   auto setup = linuxDeviceSetup(storageBase, args);
//   auto profile = loadDeviceProfile(file, &error, machineDeviceProfile(setup));  // or the base alone
//   LinuxDevice device(loop, *profile, setup);
// The window backend then gives the display metrics, the state events, the keep-awake hook
// and the restart service's exit hook.
class LinuxDevice {
 public:
  LinuxDevice(EventLoop& loop, const DeviceProfile& profile, const LinuxDeviceSetup& setup)
      : app_(loop, profile, setup),
        permissions_(loop, profile),
        restart_(loop, profile, setup.underLauncher, app_),
        crashReports_(crashRecordPath(setup.storageBase), profile.crashReportsSupported, profile.crashReportsVersion),
        packageInfo_(profile) {}

  LinuxAppExtension& app() { return app_; }
  LinuxPermissions& permissions() { return permissions_; }
  LinuxAppStateService& appState() { return appState_; }
  LinuxRestartService& restart() { return restart_; }
  LinuxCrashReports& crashReports() { return crashReports_; }
  // The profile's package facts; machineDeviceProfile() fills in this build's.
  ProfilePackageInfo& packageInfo() { return packageInfo_; }

 private:
  LinuxAppExtension app_;
  LinuxPermissions permissions_;
  LinuxAppStateService appState_;
  LinuxRestartService restart_;
  LinuxCrashReports crashReports_;
  ProfilePackageInfo packageInfo_;
};

}  // namespace krw
