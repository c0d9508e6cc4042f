#pragma once
#include <map>
#include <optional>

#include "platform/device/AppExtension.h"
#include "platform/device/DeviceProfile.h"
#include "platform/loop/Clock.h"
#include "platform/loop/LoopTasks.h"

namespace krw {

// The application extension of a scripted device. Its facts come from a DeviceProfile; tests inject
// state and error events, answer the auto-start screen as scripted, and fire alarms at will.
// Alarms also fire by themselves when the wall time they were set for comes (counted when set:
// a later jump of the wall clock does not move them).
class SimAppExtension : public AppExtension {
 public:
  SimAppExtension(EventLoop& loop, const DeviceProfile& profile);

  LaunchReason launchReason() const override { return profile_.launchReason; }
  std::optional<DeviceRecord> deviceRecord() const override { return profile_.device; }
  SystemFacts systemFacts() const override { return profile_.system; }
  DisplayMetrics displayMetrics() const override { return profile_.display; }
  std::string language() const override { return profile_.language; }
  std::vector<std::string> preferredLanguages() const override { return profile_.preferredLanguages; }

  void setImmersiveMode(bool on, bool layoutInCutouts) override;
  void setKeepAwake(bool on) override { keepAwake_ = on; }
  void setStateListener(std::function<void(const AppStateEvent&)> listener) override;
  void setErrorListener(std::function<void(const std::string&)> listener) override;

  bool hasAutoStartPermission() const override { return profile_.autoStartGranted; }
  bool requestAutoStartPermission() override;
  void setStartOnBoot(bool on) override {
    startOnBoot_ = on;
    ++startOnBootCalls_;
  }
  TimeZoneFacts timeZone() const override { return profile_.timeZone; }

  bool alarmsAvailable() const override { return profile_.alarmsAvailable; }
  bool exactAlarmsAllowed() const override { return profile_.exactAlarmsAllowed; }
  void setAlarmListener(std::function<void(const AlarmEvent&)> listener) override;
  void registerForAlarms() override { registeredForAlarms_ = true; }
  void setAlarm(const AlarmRequest& alarm) override;
  void cancelAlarm(int id) override;
  void cancelAllAlarms() override;

  bool networkInfoSupported() const override { return profile_.networkInfoSupported; }
  std::vector<NetworkInterfaceInfo> networkInterfaces() const override { return profile_.network; }
  void setNetworkChangeListener(std::function<void()> listener) override;
  bool reportStarted() override {
    ++startedReports_;
    return true;
  }

  // Scripting.
  void injectState(AppStateEvent event);
  void injectError(const std::string& text);
  void setUserSeconds(double seconds) { userSeconds_ = seconds; }  // how long the user spends in a system screen
  void setNetworkInterfaces(std::vector<NetworkInterfaceInfo> interfaces);  // and a change event
  // Fires a pending alarm now (as if it fell due); false when none with that id is set.
  bool fireAlarm(int id);

  // What the player did.
  struct ImmersiveMode {
    bool on = false;
    bool layoutInCutouts = false;
  };
  std::optional<ImmersiveMode> immersiveMode() const { return immersive_; }
  std::optional<bool> keepAwake() const { return keepAwake_; }
  std::optional<bool> startOnBoot() const { return startOnBoot_; }
  int startOnBootCalls() const { return startOnBootCalls_; }
  int autoStartRequests() const { return autoStartRequests_; }
  bool registeredForAlarms() const { return registeredForAlarms_; }
  const std::map<int, AlarmRequest>& alarms() const { return alarms_; }  // pending, by id
  int alarmsCancelled() const { return alarmsCancelled_; }               // alarms removed by a cancel
  int startedReports() const { return startedReports_; }
  // Every alarm call and firing, in order, with the wall time it happened at.
  struct AlarmLogEntry {
    enum class Kind { Set, Cancel, CancelAll, Fired };
    Kind kind;
    int id;         // 0 for CancelAll
    int64_t atMs;   // wall time of the call or firing
    int64_t dueMs;  // Set: when the alarm falls due
  };
  const std::vector<AlarmLogEntry>& alarmLog() const { return alarmLog_; }

 private:
  void postState(AppStateType type, double afterSeconds = 0);
  void leaveForSystemScreen();
  void scheduleAlarm(int id);
  bool removeAlarm(int id);
  void cancelNow(int id);

  LoopTasks tasks_;
  const Clock& clock_;
  DeviceProfile profile_;
  double userSeconds_ = 5;
  std::function<void(const AppStateEvent&)> stateListener_;
  std::function<void(const std::string&)> errorListener_;
  std::function<void(const AlarmEvent&)> alarmListener_;
  std::function<void()> networkListener_;
  std::optional<ImmersiveMode> immersive_;
  std::optional<bool> keepAwake_;
  std::optional<bool> startOnBoot_;
  int startOnBootCalls_ = 0;
  int autoStartRequests_ = 0;
  bool registeredForAlarms_ = false;
  std::map<int, AlarmRequest> alarms_;
  std::map<int, EventLoop::TimerId> alarmTimers_;
  int alarmsCancelled_ = 0;
  std::vector<AlarmLogEntry> alarmLog_;
  int startedReports_ = 0;
};

}  // namespace krw
