/*
 * Answers package queries from its own copy of a device profile, so later changes to the caller's
 * profile do not show here.
 */
#pragma once
#include <string>

#include "platform/device/DeviceProfile.h"
#include "platform/device/PackageInfo.h"

namespace krw {

// The package facts as the device profile states them.
class ProfilePackageInfo : public PackageInfo {
 public:
  explicit ProfilePackageInfo(const DeviceProfile& profile) : profile_(profile) {}
  std::string applicationVersion() const override { return profile_.applicationVersion; }
  std::string applicationId() const override { return profile_.applicationId; }
  std::string runtimeVersion() const override { return profile_.runtimeVersion; }
  bool supported() const override { return profile_.packageInfoSupported; }
  // Without the extension the installer counts as unknown, even if the profile names one.
  std::string installerPackageName() const override {
    return profile_.packageInfoSupported ? profile_.installerPackageName : "";
  }

 private:
  DeviceProfile profile_;
};

}  // namespace krw
