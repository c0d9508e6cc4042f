/*
 * Answers the player's device questions on Linux from the device profile, the system files and a
 * monotonic timer loop. Alarms live in three places kept in step: the map of requests, the map of
 * running timers and the alarms file, which is rewritten after each change so that it matches the
 * map. State and error events are posted as loop tasks, so a listener runs after the call that
 * caused the event has returned. Network polling compares each new reading with the stored one and
 * re-arms itself while a listener is set.
 */
#include "platform/linux/LinuxAppExtension.h"

#include <unistd.h>

#include "platform/linux/Autostart.h"
#include "platform/linux/LauncherProtocol.h"
#include "platform/linux/LinuxFiles.h"
#include "platform/linux/LinuxSystemInfo.h"

namespace krw {
namespace {

// Compares position by position, so the same interfaces in another order count as a change. Only
// name, hardware address and active state matter here.
bool sameInterfaces(const std::vector<NetworkInterfaceInfo>& a, const std::vector<NetworkInterfaceInfo>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].hardwareAddress != b[i].hardwareAddress || a[i].active != b[i].active)
      return false;
  return true;
}

}  // namespace

LinuxAppExtension::LinuxAppExtension(EventLoop& loop, const DeviceProfile& profile, LinuxDeviceSetup setup)
    : tasks_(loop),
      clock_(loop.clock()),
      profile_(profile),
      setup_(std::move(setup)),
      alarmFile_(alarmsFilePath(setup_.storageBase)),
      display_(profile.display),
      autoStartGranted_(profile.autoStartGranted) {
  // This first reading is the baseline for the first poll: a change that happens before anyone
  // listens is still reported then.
  if (profile_.networkInfoSupported) network_ = readNetworkInterfaces(setup_.systemRoot);
  // Alarms of an earlier run stay set, as system alarms do, and fire here if they fall due.
  if (!profile_.alarmsAvailable) return;
  for (const auto& alarm : alarmFile_.load()) {
    alarms_[alarm.id] = alarm;
    scheduleAlarm(alarm);
  }
}

void LinuxAppExtension::setKeepAwake(bool on) {
  keepAwake_ = on;
  if (keepAwakeHook_) keepAwakeHook_(on);
}

void LinuxAppExtension::setKeepAwakeHook(std::function<void(bool)> hook) {
  keepAwakeHook_ = std::move(hook);
  // The wish is optional, so a hook set before any setKeepAwake call is not called with a made-up
  // value.
  if (keepAwakeHook_ && keepAwake_) keepAwakeHook_(*keepAwake_);
}

void LinuxAppExtension::setStateListener(std::function<void(const AppStateEvent&)> listener) {
  stateListener_ = std::move(listener);
}

void LinuxAppExtension::setErrorListener(std::function<void(const std::string&)> listener) {
  errorListener_ = std::move(listener);
}

void LinuxAppExtension::postState(AppStateEvent event) {
  // The listener is looked up when the task runs, not when it is posted: one set in between still
  // gets the event, and with none the event is dropped.
  tasks_.after(0, [this, event] {
    if (stateListener_) stateListener_(event);
  });
}

void LinuxAppExtension::postError(const std::string& text) {
  tasks_.after(0, [this, text] {
    if (errorListener_) errorListener_(text);
  });
}

// No system screen opens here: the profile's answer comes back at once, as the player
// returning to the front.
bool LinuxAppExtension::requestAutoStartPermission() {
  // False means the request itself failed. NoSettingsScreen and NeverAnswer return true but skip
  // the two state events below; Grant changes the flag before they are posted, so a listener that
  // asks again sees the new answer.
  switch (profile_.autoStartAnswer) {
    case AutoStartAnswer::RequestFails: return false;
    case AutoStartAnswer::NoSettingsScreen: postError(kErrorNoOverlaySettingsScreen); return true;
    case AutoStartAnswer::NeverAnswer: return true;
    case AutoStartAnswer::Grant: autoStartGranted_ = true; break;
    case AutoStartAnswer::Deny: break;
  }
  postState({AppStateType::Foreground, AppStateCode::None});
  postState({AppStateType::Activate, AppStateCode::None});
  return true;
}

void LinuxAppExtension::setStartOnBoot(bool on) {
  if (on)
    installAutostartEntry(setup_.autostartPath, setup_.startCommand);
  else
    removeAutostartEntry(setup_.autostartPath);
}

TimeZoneFacts LinuxAppExtension::timeZone() const {
  return {readTimeZoneId(setup_.systemRoot, setup_.tz ? setup_.tz->c_str() : nullptr), readAutoTime(setup_.systemRoot),
          false};
}

void LinuxAppExtension::setAlarmListener(std::function<void(const AlarmEvent&)> listener) {
  alarmListener_ = std::move(listener);
}

void LinuxAppExtension::setAlarm(const AlarmRequest& alarm) {
  if (!profile_.alarmsAvailable) return;
  // Setting an id again replaces it: the old timer must be cancelled first, or it would fire the
  // new alarm at the old time.
  removeAlarm(alarm.id);
  alarms_[alarm.id] = alarm;
  scheduleAlarm(alarm);
  saveAlarms();
}

// Counted on the monotonic clock from now, like the scripted device's alarms.
void LinuxAppExtension::scheduleAlarm(const AlarmRequest& alarm) {
  const int id = alarm.id;
  // With the wall clock at 60000 ms, an alarm for 90000 ms waits 30.0 seconds; an alarm already
  // past gives a negative delay.
  const double seconds = static_cast<double>(alarm.wallMs - clock_.wallMs()) / 1000.0;
  alarmTimers_[id] = tasks_.after(seconds, [this, id] {
    // This timer is already running, so its entry goes first and removeAlarm finds nothing to
    // cancel.
    alarmTimers_.erase(id);
    fireAlarm(id);
  });
}

void LinuxAppExtension::fireAlarm(int id) {
  auto it = alarms_.find(id);
  if (it == alarms_.end()) return;
  // Copied out because removeAlarm erases the entry. The file is saved before the listener runs,
  // so an alarm the listener sets under the same id is not lost. Without registration the alarm is
  // used up silently.
  const AlarmEvent event{it->first, it->second.data};
  removeAlarm(id);
  saveAlarms();
  if (registeredForAlarms_ && alarmListener_) alarmListener_(event);
}

bool LinuxAppExtension::removeAlarm(int id) {
  if (auto t = alarmTimers_.find(id); t != alarmTimers_.end()) {
    tasks_.cancel(t->second);
    alarmTimers_.erase(t);
  }
  return alarms_.erase(id) > 0;
}

void LinuxAppExtension::saveAlarms() const {
  std::vector<AlarmRequest> list;
  for (const auto& [id, alarm] : alarms_) list.push_back(alarm);
  alarmFile_.save(list);
}

void LinuxAppExtension::cancelAlarm(int id) {
  if (removeAlarm(id)) saveAlarms();
}

void LinuxAppExtension::cancelAllAlarms() {
  // The ids are collected first because removeAlarm erases from the map being walked.
  std::vector<int> ids;
  for (const auto& [id, alarm] : alarms_) ids.push_back(id);
  for (int id : ids) removeAlarm(id);
  if (!ids.empty()) saveAlarms();
}

std::vector<NetworkInterfaceInfo> LinuxAppExtension::networkInterfaces() const {
  return profile_.networkInfoSupported ? network_ : std::vector<NetworkInterfaceInfo>{};
}

void LinuxAppExtension::setNetworkChangeListener(std::function<void()> listener) {
  networkListener_ = std::move(listener);
  tasks_.cancel(networkPoll_);
  networkPoll_ = 0;
  if (networkListener_ && profile_.networkInfoSupported) pollNetwork();
}

// Re-reads the interfaces every few seconds while someone listens; a difference is a change.
void LinuxAppExtension::pollNetwork() {
  networkPoll_ = tasks_.after(setup_.networkPollSeconds, [this] {
    auto now = readNetworkInterfaces(setup_.systemRoot);
    const bool changed = !sameInterfaces(now, network_);
    // Stored before the listener is called, so networkInterfaces() already returns the new list
    // there.
    network_ = std::move(now);
    pollNetwork();
    if (changed && networkListener_) networkListener_();
  });
}

// The launcher reads it once this run has ended; a mark of an earlier run names another process.
bool LinuxAppExtension::reportStarted() {
  if (!setup_.underLauncher) return true;
  return writeFileAtomic(startedMarkPath(setup_.storageBase), std::to_string(::getpid()) + "\n");
}

}  // namespace krw
