#pragma once
#include <functional>
#include <map>
#include <vector>

#include "platform/device/AppExtension.h"
#include "platform/device/DeviceProfile.h"
#include "platform/linux/AlarmFile.h"
#include "platform/linux/LinuxDeviceSetup.h"
#include "platform/loop/Clock.h"
#include "platform/loop/LoopTasks.h"

namespace krw {

// The application extension on a Linux box. The Android facts come from the device profile;
// the time zone and the network interfaces are the system's own (read live, the interfaces
// polled for changes while someone listens). Alarms fire in this process when they fall due
// and are kept in the alarms file, where the launcher finds them once the player has died.
// Start on boot is the XDG autostart entry. Events arrive as tasks on the loop.
class LinuxAppExtension : public AppExtension {
 public:
  LinuxAppExtension(EventLoop& loop, const DeviceProfile& profile, LinuxDeviceSetup setup);

  LaunchReason launchReason() const override { return profile_.launchReason; }
  std::optional<DeviceRecord> deviceRecord() const override { return profile_.device; }
  SystemFacts systemFacts() const override { return profile_.system; }
  DisplayMetrics displayMetrics() const override { return display_; }
  std::string language() const override { return profile_.language; }
  std::vector<std::string> preferredLanguages() const override { return profile_.preferredLanguages; }

  // The window is always full screen: there are no system bars to hide.
  void setImmersiveMode(bool, bool) override {}
  void setKeepAwake(bool on) override;
  void setStateListener(std::function<void(const AppStateEvent&)> listener) override;
  void setErrorListener(std::function<void(const std::string&)> listener) override;

  bool hasAutoStartPermission() const override { return autoStartGranted_; }
  bool requestAutoStartPermission() override;
  void setStartOnBoot(bool on) override;
  TimeZoneFacts timeZone() const override;

  bool alarmsAvailable() const override { return profile_.alarmsAvailable; }
  bool exactAlarmsAllowed() const override { return profile_.exactAlarmsAllowed; }
  void setAlarmListener(std::function<void(const AlarmEvent&)> listener) override;
  void registerForAlarms() override { registeredForAlarms_ = true; }
  void setAlarm(const AlarmRequest& alarm) override;
  void cancelAlarm(int id) override;
  void cancelAllAlarms() override;

  bool networkInfoSupported() const override { return profile_.networkInfoSupported; }
  std::vector<NetworkInterfaceInfo> networkInterfaces() const override;
  void setNetworkChangeListener(std::function<void()> listener) override;
  // Under the launcher: this process's id in the started mark.
  bool reportStarted() override;

  // What the window backend tells: the monitor, focus and iconify, and who keeps the screen awake.
  void setDisplayMetrics(const DisplayMetrics& metrics) { display_ = metrics; }
  void postState(AppStateEvent event);
  void setKeepAwakeHook(std::function<void(bool)> hook);  // called at once with the last wish
  // An error event of the extension (used by the restart service).
  void postError(const std::string& text);

 private:
  void scheduleAlarm(const AlarmRequest& alarm);
  void fireAlarm(int id);
  bool removeAlarm(int id);
  void saveAlarms() const;
  void pollNetwork();

  LoopTasks tasks_;
  const Clock& clock_;
  DeviceProfile profile_;
  LinuxDeviceSetup setup_;
  AlarmFile alarmFile_;
  DisplayMetrics display_;
  bool autoStartGranted_;
  std::optional<bool> keepAwake_;
  std::function<void(bool)> keepAwakeHook_;
  std::function<void(const AppStateEvent&)> stateListener_;
  std::function<void(const std::string&)> errorListener_;
  std::function<void(const AlarmEvent&)> alarmListener_;
  std::function<void()> networkListener_;
  bool registeredForAlarms_ = false;
  std::map<int, AlarmRequest> alarms_;
  std::map<int, EventLoop::TimerId> alarmTimers_;
  std::vector<NetworkInterfaceInfo> network_;
  EventLoop::TimerId networkPoll_ = 0;
};

}  // namespace krw
