#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/device/AppStateService.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/Permissions.h"
#include "platform/device/RestartService.h"
#include "platform/linux/LinuxAppExtension.h"
#include "platform/loop/LoopTasks.h"

namespace krw {

// Linux asks no one: a permission is granted unless the profile answers otherwise, and the
// answer arrives at the loop's next turn.
class LinuxPermissions : public Permissions {
 public:
  LinuxPermissions(EventLoop& loop, const DeviceProfile& profile);

  bool supported() const override { return profile_.permissionsSupported; }
  void declare(const std::vector<std::string>&) override {}
  bool request(const std::string& permission) override;
  void setListener(std::function<void(const PermissionEvent&)> listener) override { listener_ = std::move(listener); }

  bool storageGranted() const override { return storageGranted_; }
  bool requestStorage() override;
  void setStorageListener(std::function<void(PermissionStatus)> listener) override {
    storageListener_ = std::move(listener);
  }

 private:
  // false when the request cannot be made; no answer at all for one that is never answered.
  bool answer(PermissionAnswer answer, std::function<void(PermissionStatus)> deliver);

  LoopTasks tasks_;
  DeviceProfile profile_;
  bool storageGranted_;
  size_t storageRequests_ = 0;
  std::function<void(const PermissionEvent&)> listener_;
  std::function<void(PermissionStatus)> storageListener_;
};

// Waking up gives no relaunch on Linux: the player keeps running through a suspend.
class LinuxAppStateService : public AppStateService {
 public:
  bool supported() const override { return false; }
  void registerRestartOnWakeUp() override {}
  void unregisterRestartOnWakeUp() override {}
};

// A restart is the launcher's: the player exits with kRestartExitCode and the launcher starts it
// again at once. So the service exists only under the launcher, and it needs the backend's exit
// hook, which ends the run with the given exit status.
class LinuxRestartService : public RestartService {
 public:
  LinuxRestartService(EventLoop& loop, const DeviceProfile& profile, bool underLauncher, LinuxAppExtension& app);

  bool available() const override { return available_; }
  bool canRestartNow() const override { return available_ && canRestartNow_ && exitHook_ != nullptr; }
  void restart() override;

  void setExitHook(std::function<void(int status)> hook) { exitHook_ = std::move(hook); }

 private:
  LoopTasks tasks_;
  LinuxAppExtension& app_;
  bool available_;
  bool canRestartNow_;
  bool fails_;
  std::function<void(int)> exitHook_;
};

}  // namespace krw
