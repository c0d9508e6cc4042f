/*
 * Groups the simulated device services built from one profile and hands them out by reference. The
 * permission and restart services report through the shared app extension.
 */
#pragma once
#include "platform/device/DeviceProfile.h"
#include "platform/sim/SimAppExtension.h"
#include "platform/sim/SimDeviceServices.h"

namespace krw {

// A scripted device: every Android-facing service, configured from one profile.
class SimDevice {
 public:
  explicit SimDevice(EventLoop& loop, const DeviceProfile& profile = {})
      : app_(loop, profile),
        permissions_(loop, profile, app_),
        appState_(profile),
        restart_(loop, profile, app_),
        crashReports_(profile),
        packageInfo_(profile) {}

  SimAppExtension& app() { return app_; }
  SimPermissions& permissions() { return permissions_; }
  SimAppStateService& appState() { return appState_; }
  SimRestartService& restart() { return restart_; }
  SimCrashReports& crashReports() { return crashReports_; }
  ProfilePackageInfo& packageInfo() { return packageInfo_; }

 private:
  // Must stay declared before permissions_ and restart_: members are built in declaration order
  // and destroyed in reverse, and both of those are given a reference to it.
  SimAppExtension app_;
  SimPermissions permissions_;
  SimAppStateService appState_;
  SimRestartService restart_;
  SimCrashReports crashReports_;
  ProfilePackageInfo packageInfo_;
};

}  // namespace krw
