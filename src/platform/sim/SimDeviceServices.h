#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/AppStateService.h"
#include "platform/device/CrashReports.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/Permissions.h"
#include "platform/device/ProfilePackageInfo.h"
#include "platform/device/RestartService.h"
#include "platform/loop/LoopTasks.h"
#include "platform/sim/SimAppExtension.h"

namespace krw {

// Permission dialogs of a scripted device. A dialog takes the front: the player is deactivated
// while it is open and activated again right after the answer.
class SimPermissions : public Permissions {
 public:
  SimPermissions(EventLoop& loop, const DeviceProfile& profile, SimAppExtension& app);

  bool supported() const override { return supported_; }
  void declare(const std::vector<std::string>& permissions) override { declared_ = permissions; }
  bool request(const std::string& permission) override;
  void setListener(std::function<void(const PermissionEvent&)> listener) override { listener_ = std::move(listener); }

  bool storageGranted() const override { return storageGranted_; }
  bool requestStorage() override;
  void setStorageListener(std::function<void(PermissionStatus)> listener) override {
    storageListener_ = std::move(listener);
  }

  void setStorageAnswers(std::vector<PermissionAnswer> answers);  // one per request; the last repeats
  const std::vector<std::string>& declared() const { return declared_; }
  const std::vector<std::string>& requested() const { return requested_; }
  int storageRequests() const { return storageRequests_; }

 private:
  // Opens the dialog; answer runs when the user answers, unless the dialog stays open.
  bool openDialog(PermissionAnswer answer, std::function<void(PermissionStatus)> deliver);

  LoopTasks tasks_;
  SimAppExtension& app_;
  bool supported_;
  std::map<std::string, PermissionAnswer> answers_;
  bool storageGranted_;
  std::vector<PermissionAnswer> storageAnswers_;
  double answerSeconds_ = 1;
  std::function<void(const PermissionEvent&)> listener_;
  std::function<void(PermissionStatus)> storageListener_;
  std::vector<std::string> declared_;
  std::vector<std::string> requested_;
  int storageRequests_ = 0;
};

class SimAppStateService : public AppStateService {
 public:
  explicit SimAppStateService(const DeviceProfile& profile) : supported_(profile.appStateServiceSupported) {}
  bool supported() const override { return supported_; }
  void registerRestartOnWakeUp() override { told(true); }
  void unregisterRestartOnWakeUp() override { told(false); }

  std::optional<bool> registered() const { return registered_; }  // nullopt: never told
  int calls() const { return calls_; }                            // registrations and unregistrations

 private:
  void told(bool registered) {
    registered_ = registered;
    ++calls_;
  }
  bool supported_;
  std::optional<bool> registered_;
  int calls_ = 0;
};

// A restart either relaunches (the hook runs, on the loop) or fails with the extension's error event.
class SimRestartService : public RestartService {
 public:
  SimRestartService(EventLoop& loop, const DeviceProfile& profile, SimAppExtension& app);
  bool available() const override { return available_; }
  bool canRestartNow() const override { return available_ && canRestartNow_; }
  void restart() override;

  void setCanRestartNow(bool can) { canRestartNow_ = can; }
  void setFails(bool fails) { fails_ = fails; }
  void setRestartHook(std::function<void()> hook) { hook_ = std::move(hook); }
  int restarts() const { return restarts_; }

 private:
  LoopTasks tasks_;
  SimAppExtension& app_;
  bool available_;
  bool canRestartNow_;
  bool fails_;
  std::function<void()> hook_;
  int restarts_ = 0;
};

class SimCrashReports : public CrashReports {
 public:
  explicit SimCrashReports(const DeviceProfile& profile)
      : supported_(profile.crashReportsSupported),
        version_(profile.crashReportsVersion),
        pending_(profile.pendingCrash) {}
  bool supported() const override { return supported_; }
  std::string version() const override { return version_; }
  std::optional<CrashReport> pendingReport() const override { return supported_ ? pending_ : std::nullopt; }
  void purgePending() override { pending_.reset(); }
  void installHandler() override { handlerInstalled_ = true; }
  void recordUncaught(const std::string& text) override { recorded_.push_back(text); }

  bool handlerInstalled() const { return handlerInstalled_; }
  // What the handler recorded in this run (a later run of the device would find it pending).
  const std::vector<std::string>& recorded() const { return recorded_; }

 private:
  bool supported_;
  std::string version_;
  std::optional<CrashReport> pending_;
  bool handlerInstalled_ = false;
  std::vector<std::string> recorded_;
};

}  // namespace krw
