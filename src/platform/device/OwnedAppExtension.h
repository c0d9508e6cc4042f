/*
 * Wraps an AppExtension for one owner and is itself one, so the owner uses it like the real thing.
 * Calls go straight through to the extension, except that the four listener setters first tie the
 * listener to scope_, which ends with this object. The destructor removes all four listeners, so
 * the extension must outlive this object.
 */
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/device/AppExtension.h"
#include "platform/loop/CallbackScope.h"

namespace krw {

// One owner's use of the application extension: its listeners hear events only while it lives,
// and when it goes it takes them back (it is their one user). Everything else is the extension's.
class OwnedAppExtension final : public AppExtension {
 public:
  explicit OwnedAppExtension(AppExtension& extension) : extension_(extension) {}
  // Clears the listeners whoever set them last. If a successor on the same extension sets its own
  // before this object is destroyed, they are lost, so the old owner has to go first. Settings
  // made through here, such as alarms, keep-awake or start on boot, are not undone.
  ~OwnedAppExtension() override {
    extension_.setStateListener(nullptr);
    extension_.setErrorListener(nullptr);
    extension_.setAlarmListener(nullptr);
    extension_.setNetworkChangeListener(nullptr);
  }
  // A copy would clear the listeners of the original when it was destroyed.
  OwnedAppExtension(const OwnedAppExtension&) = delete;
  OwnedAppExtension& operator=(const OwnedAppExtension&) = delete;

  LaunchReason launchReason() const override { return extension_.launchReason(); }
  std::optional<DeviceRecord> deviceRecord() const override { return extension_.deviceRecord(); }
  SystemFacts systemFacts() const override { return extension_.systemFacts(); }
  DisplayMetrics displayMetrics() const override { return extension_.displayMetrics(); }
  std::string language() const override { return extension_.language(); }
  std::vector<std::string> preferredLanguages() const override { return extension_.preferredLanguages(); }

  void setImmersiveMode(bool on, bool layoutInCutouts) override { extension_.setImmersiveMode(on, layoutInCutouts); }
  void setKeepAwake(bool on) override { extension_.setKeepAwake(on); }

  // The extension gets the wrapped listener, never the owner's bare one; a new listener setter
  // here needs the same wrapping and a line in the destructor.
  void setStateListener(std::function<void(const AppStateEvent&)> listener) override {
    extension_.setStateListener(scope_.wrap(std::move(listener)));
  }
  void setErrorListener(std::function<void(const std::string& text)> listener) override {
    extension_.setErrorListener(scope_.wrap(std::move(listener)));
  }

  bool hasAutoStartPermission() const override { return extension_.hasAutoStartPermission(); }
  bool requestAutoStartPermission() override { return extension_.requestAutoStartPermission(); }
  void setStartOnBoot(bool on) override { extension_.setStartOnBoot(on); }

  TimeZoneFacts timeZone() const override { return extension_.timeZone(); }

  bool alarmsAvailable() const override { return extension_.alarmsAvailable(); }
  bool exactAlarmsAllowed() const override { return extension_.exactAlarmsAllowed(); }
  void setAlarmListener(std::function<void(const AlarmEvent&)> listener) override {
    extension_.setAlarmListener(scope_.wrap(std::move(listener)));
  }
  void registerForAlarms() override { extension_.registerForAlarms(); }
  void setAlarm(const AlarmRequest& alarm) override { extension_.setAlarm(alarm); }
  void cancelAlarm(int id) override { extension_.cancelAlarm(id); }
  void cancelAllAlarms() override { extension_.cancelAllAlarms(); }

  bool networkInfoSupported() const override { return extension_.networkInfoSupported(); }
  std::vector<NetworkInterfaceInfo> networkInterfaces() const override { return extension_.networkInterfaces(); }
  void setNetworkChangeListener(std::function<void()> listener) override {
    extension_.setNetworkChangeListener(scope_.wrap(std::move(listener)));
  }

  bool reportStarted() override { return extension_.reportStarted(); }

 private:
  AppExtension& extension_;
  // Destroyed after the destructor's body has run, so the scope still exists while the listeners
  // are being removed.
  CallbackScope scope_;
};

}  // namespace krw
