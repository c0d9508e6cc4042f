/*
 * Simulates the device side of an app from a profile, a loop and its clock. Injected states,
 * errors and network changes reach the listeners through loop tasks, not inside the injecting
 * call. Alarms live in two maps under the same id, the request and its timer, and setting, firing
 * and cancelling all go through removeAlarm() to keep the two in step.
 */
#include "platform/sim/SimAppExtension.h"

namespace krw {

// The profile is copied, so a granted permission or a new network list does not change the
// caller's. The clock is held by reference and must outlive this object.
SimAppExtension::SimAppExtension(EventLoop& loop, const DeviceProfile& profile)
    : tasks_(loop), clock_(loop.clock()), profile_(profile) {}

void SimAppExtension::setImmersiveMode(bool on, bool layoutInCutouts) {
  immersive_ = ImmersiveMode{on, layoutInCutouts};
}

void SimAppExtension::setStateListener(std::function<void(const AppStateEvent&)> listener) {
  stateListener_ = std::move(listener);
}

void SimAppExtension::setErrorListener(std::function<void(const std::string&)> listener) {
  errorListener_ = std::move(listener);
}

void SimAppExtension::setAlarmListener(std::function<void(const AlarmEvent&)> listener) {
  alarmListener_ = std::move(listener);
}

void SimAppExtension::setNetworkChangeListener(std::function<void()> listener) {
  networkListener_ = std::move(listener);
}

// The listener is looked up on delivery, so one set after this call still receives the event.
void SimAppExtension::injectState(AppStateEvent event) {
  tasks_.after(0, [this, event] {
    if (stateListener_) stateListener_(event);
  });
}

void SimAppExtension::injectError(const std::string& text) {
  tasks_.after(0, [this, text] {
    if (errorListener_) errorListener_(text);
  });
}

void SimAppExtension::postState(AppStateType type, double afterSeconds) {
  tasks_.after(afterSeconds, [this, type] {
    if (stateListener_) stateListener_({type, AppStateCode::None});
  });
}

void SimAppExtension::leaveForSystemScreen() {
  postState(AppStateType::Deactivate);
  postState(AppStateType::Background);
}

// Grant and Deny send the same states and differ only in the flag. With the default of 5 user
// seconds, the app leaves at once and returns about 5 s later. NeverAnswer leaves and does not
// come back.
bool SimAppExtension::requestAutoStartPermission() {
  ++autoStartRequests_;
  switch (profile_.autoStartAnswer) {
    case AutoStartAnswer::RequestFails: return false;
    case AutoStartAnswer::NoSettingsScreen: injectError(kErrorNoOverlaySettingsScreen); return true;
    case AutoStartAnswer::NeverAnswer: leaveForSystemScreen(); return true;
    case AutoStartAnswer::Grant:
    case AutoStartAnswer::Deny: break;
  }
  leaveForSystemScreen();
  const bool grant = profile_.autoStartAnswer == AutoStartAnswer::Grant;
  tasks_.after(userSeconds_, [this, grant] {
    // Set before the return states are posted, so a listener that checks the permission on
    // Foreground sees the new answer.
    if (grant) profile_.autoStartGranted = true;
    postState(AppStateType::Foreground);
    postState(AppStateType::Activate);
  });
  return true;
}

void SimAppExtension::setNetworkInterfaces(std::vector<NetworkInterfaceInfo> interfaces) {
  profile_.network = std::move(interfaces);
  tasks_.after(0, [this] {
    if (networkListener_) networkListener_();
  });
}

void SimAppExtension::setAlarm(const AlarmRequest& alarm) {
  if (!profile_.alarmsAvailable) return;
  // Replacing an alarm drops the old timer, so it cannot fire at the old time. It is not counted
  // in alarmsCancelled_, which cancelNow() alone raises.
  removeAlarm(alarm.id);
  alarms_[alarm.id] = alarm;
  scheduleAlarm(alarm.id);
  alarmLog_.push_back({AlarmLogEntry::Kind::Set, alarm.id, clock_.wallMs(), alarm.wallMs});
}

// The alarm must already be in alarms_. Due at 10500 ms with the clock at 8000 ms, it waits 2.5 s.
void SimAppExtension::scheduleAlarm(int id) {
  const double seconds = static_cast<double>(alarms_[id].wallMs - clock_.wallMs()) / 1000.0;
  alarmTimers_[id] = tasks_.after(seconds, [this, id] {
    // The running timer is forgotten first, so removeAlarm() inside fireAlarm() does not try to
    // cancel it.
    alarmTimers_.erase(id);
    fireAlarm(id);
  });
}

bool SimAppExtension::fireAlarm(int id) {
  auto it = alarms_.find(id);
  if (it == alarms_.end()) return false;
  // Copied out because removeAlarm() erases the entry. When a test fires the alarm early, that
  // call also stops its timer, so it fires once.
  AlarmEvent event{it->first, it->second.data};
  removeAlarm(id);
  alarmLog_.push_back({AlarmLogEntry::Kind::Fired, id, clock_.wallMs(), 0});
  // An alarm reaches the running player only once it has registered for alarm events.
  if (registeredForAlarms_)
    tasks_.after(0, [this, event] {
      if (alarmListener_) alarmListener_(event);
    });
  return true;
}

// Returns whether the alarm was still pending, which cancelNow() uses for its count.
bool SimAppExtension::removeAlarm(int id) {
  if (auto t = alarmTimers_.find(id); t != alarmTimers_.end()) {
    tasks_.cancel(t->second);
    alarmTimers_.erase(t);
  }
  return alarms_.erase(id) > 0;
}

// The call is logged even when no such alarm is pending.
void SimAppExtension::cancelAlarm(int id) {
  alarmLog_.push_back({AlarmLogEntry::Kind::Cancel, id, clock_.wallMs(), 0});
  cancelNow(id);
}

void SimAppExtension::cancelNow(int id) {
  if (removeAlarm(id)) ++alarmsCancelled_;
}

// Three pending alarms give one CancelAll entry and raise the count by 3. The loop ends because
// each cancelNow() erases the first entry.
void SimAppExtension::cancelAllAlarms() {
  alarmLog_.push_back({AlarmLogEntry::Kind::CancelAll, 0, clock_.wallMs(), 0});
  while (!alarms_.empty()) cancelNow(alarms_.begin()->first);
}

}  // namespace krw
