/*
 * Keeps a set of system alarms going that can wake the player. Set-up waits for the permission,
 * installs the listener and then registers the alarms one after another, with
 * `Global_AlarmRegistrados` going from None through Underway to Registered. Exact alarms also get
 * a record in `Global_Alarms` and a timer that renews them shortly before they are due. An alarm
 * that does go off carries its own id, uid and seconds, from which the handler sets it again.
 */
#include "engine/Engine.h"
#include "platform/codec/Json.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr double kPermissionWaitStep = 5;
constexpr double kListenAfterSetUp = 2;
constexpr double kRegisterAfterListen = 0.5;
constexpr double kRegistrationDone = 30;
constexpr double kAcceptEventsAfter = 35;
constexpr double kResetBeforeDue = 5;
constexpr double kSetAgainAfterReset = 5;
constexpr int kSetAgainFrames = 2;
constexpr double kIgnoreActivationSeconds = 2;
constexpr double kAmazonPlayedSeconds = 3600;
constexpr double kAmazonBackgroundSeconds = 10;
constexpr double kRelaunchAfterExitSeconds = 10;

// One step of the registration: `at` seconds after its start, alarm `id` is set to go off
// `seconds` later and the boot display moves to `percent`. Steps with `exactOnly` are skipped when
// exact alarms are not permitted, which leaves just alarm 1.
struct Staggered {
  double at;
  int id;
  int seconds;
  int percent;
  bool exactOnly;
};
constexpr Staggered kSchedule[] = {
    {5, 1, 100, 12, false}, {10, 2, 630, 14, true}, {15, 3, 1840, 16, true}, {20, 4, 3650, 18, true}};
}  // namespace

std::string alarmUid(int id) { return "kq.androidapp.alarm" + std::to_string(id); }

void Upkeep::configureInitialAlarmManager() {
  auto& shell = app_.shell;
  if (Global_AlarmConfigurados || Global_appIraReiniciar) return;
  if (shell.waitForExactAlarmPermission()) {
    app_.platform.timers.delayedCall(kPermissionWaitStep, [this] { configureInitialAlarmManager(); });
    return;
  }
  // Set before the service check, so later calls return at once even when the device has no alarm
  // service.
  Global_AlarmConfigurados = true;
  if (!app_.platform.app.alarmsAvailable()) {
    shell.myTrace(kTraceInfo, "configureInitialAlarmManager: no alarm service");
    return;
  }
  showBootPercent(8, 1);
  Global_AlarmSuportado = true;
  if (!shell.exactAlarmsPermitted()) Global_Alarm_can_setExact = false;
  app_.platform.timers.delayedCall(kListenAfterSetUp, [this] {
    auto& alarms = app_.platform.app;
    // The listener goes in before `registerForAlarms`, so an event that arrives on registration
    // finds its handler.
    alarms.setAlarmListener([this](const AlarmEvent& event) { _AlarmManager_alarmHandler(event); });
    alarms.registerForAlarms();
    showBootPercent(9);
    app_.platform.timers.delayedCall(kRegisterAfterListen, [this] {
      if (Global_autoMonitor_status != Global_autoMonitor_status_DESABILITADO) _AlarmManager_register_all_alarms();
    });
  });
}

void Upkeep::showBootPercent(int percent, double after) {
  if (!app_.shell.Global_wasAutoStarted) return;
  if (after <= 0) {
    app_.shell.mostrarTextoCarregando_comPercentagem(percent);
    return;
  }
  app_.platform.timers.delayedCall(after,
                                   [this, percent] { app_.shell.mostrarTextoCarregando_comPercentagem(percent); });
}

void Upkeep::_AlarmManager_register_all_alarms(bool cancel_all_old_alarms, bool force_re_active_alarms) {
  if (!Global_AlarmSuportado || Global_appIraReiniciar) return;
  if (Global_AlarmRegistrados != AlarmRegistration::None && !force_re_active_alarms) return;
  // Cancelling puts the state back to None, so Underway must be set after it; otherwise the timed
  // steps below would return without setting their alarms. On a first registration the state is
  // already None and the cancel does nothing.
  if (cancel_all_old_alarms) _AlarmManager_cancel_all_alarms();
  Global_AlarmRegistrados = AlarmRegistration::Underway;
  showBootPercent(10);
  auto& timers = app_.platform.timers;
  for (const auto& step : kSchedule) {
    if (step.exactOnly && !Global_Alarm_can_setExact) continue;
    timers.delayedCall(step.at, [this, step] {
      _AlarmManager_register_alarm(step.id, alarmUid(step.id), step.seconds);
      showBootPercent(step.percent);
    });
  }
  // Falls after the last step at 20 s. The check keeps a cancellation made in the meantime from
  // being turned into Registered.
  timers.delayedCall(kRegistrationDone, [this] {
    if (Global_AlarmRegistrados == AlarmRegistration::Underway) Global_AlarmRegistrados = AlarmRegistration::Registered;
  });
  // Events before this moment are ignored by the handler. The earliest alarm of this round, set at
  // 5 s for 100 s, is due at about 105 s and so is not lost.
  timers.delayedCall(kAcceptEventsAfter, [this] { Global_podeReceberAlarms = true; });
}

// Sets one alarm and, when exact alarms are permitted, plans its renewal. Alarm 1 with 100 s is
// cancelled at 95 s and set again at 100 s, now due at 200 s, so it goes off only if the player's
// timers have stopped running. An inexact alarm has no record or timer; it goes off and the
// handler sets it again.
void Upkeep::_AlarmManager_register_alarm(int id, const std::string& uid, int seconds) {
  if (!Global_AlarmSuportado || Global_appIraReiniciar) return;
  if (id != kScreensaverAlarm && Global_AlarmRegistrados == AlarmRegistration::None) return;
  if (Global_Alarm_can_setExact) {
    AlarmRecord& record = Global_Alarms[id];
    // Without this the old timer would go on beside the new one, and the same id would be renewed
    // twice.
    killAndClear(record.delayedCall);
    record = {id, uid, seconds, true, true, nullptr};
    record.delayedCall =
        app_.platform.timers.delayedCall(seconds - kResetBeforeDue, [this, id] { _AlarmManager_resetAlarmById(id); });
  }
  setSystemAlarm(id, uid, seconds, Global_Alarm_can_setExact);
}

void Upkeep::setSystemAlarm(int id, const std::string& uid, int seconds, bool exact) {
  AlarmRequest alarm;
  alarm.id = id;
  // Widened before the multiplication, so that a long delay cannot overflow `int`.
  alarm.wallMs = app_.platform.clock.wallMs() + static_cast<int64_t>(seconds) * 1000;
  alarm.data = toJsonText(Json{{"id", id}, {"uid", uid}, {"seconds", seconds}});
  alarm.exact = exact;
  alarm.allowWhileIdle = true;
  app_.platform.app.setAlarm(alarm);
}

// Past the guards of a restart under way: the run is about to end with every alarm cancelled,
// and only this one brings the player back (unless the auto-monitor is off).
void Upkeep::setRelaunchAlarm() {
  if (Global_autoMonitor_status == Global_autoMonitor_status_DESABILITADO) return;
  if (!app_.platform.app.alarmsAvailable()) return;
  const int seconds = static_cast<int>(kRelaunchAfterExitSeconds);
  app_.shell.myTrace(kTraceInfo, "setRelaunchAlarm: relaunch in", seconds, "s");
  // Until set-up has run, the exact alarm permission has not been checked there, so an inexact
  // alarm is requested.
  setSystemAlarm(1, alarmUid(1), seconds, Global_AlarmConfigurados && Global_Alarm_can_setExact);
}

void Upkeep::_AlarmManager_resetAlarmById(int id) {
  if (!Global_AlarmSuportado || Global_AlarmRegistrados == AlarmRegistration::None) return;
  if (!Global_Alarm_can_setExact) return;
  const auto it = Global_Alarms.find(id);
  if (it == Global_Alarms.end()) return;
  if (it->second.running) _AlarmManager_cancelAlarmById(id);
  // A copy, because the callback runs 5 s later and must not depend on the map entry.
  const AlarmRecord record = it->second;
  app_.platform.timers.delayedCall(
      kSetAgainAfterReset, [this, record] { _AlarmManager_register_alarm(record.id, record.uid, record.seconds); });
}

void Upkeep::_AlarmManager_cancelAlarmById(int id) {
  if (!Global_AlarmSuportado || Global_AlarmRegistrados == AlarmRegistration::None) return;
  const auto it = Global_Alarms.find(id);
  // With exact alarms only a running record is cancelled. Without them no record is kept, so the
  // id goes straight to the platform, and the return below comes before `it` is used.
  if (Global_Alarm_can_setExact && (it == Global_Alarms.end() || !it->second.running)) return;
  app_.platform.app.cancelAlarm(id);
  if (!Global_Alarm_can_setExact) return;
  it->second.running = false;
  killAndClear(it->second.delayedCall);
}

void Upkeep::_AlarmManager_cancel_all_alarms() {
  if (!Global_AlarmSuportado || Global_AlarmRegistrados == AlarmRegistration::None) return;
  // The reset timers are left pending: one that runs while the state is None returns at once, and
  // registering its id again replaces it.
  Global_AlarmRegistrados = AlarmRegistration::None;
  app_.platform.app.cancelAllAlarms();
}

void Upkeep::_AlarmManager_alarmHandler(const AlarmEvent& event) {
  if (!Global_AlarmSuportado) return;
  auto& shell = app_.shell;
  if (!Global_podeReceberAlarms || Global_AlarmRegistrados == AlarmRegistration::Underway) {
    shell.myTrace(kTraceInfo, "_AlarmManager_alarmHandler: ignored", event.id);
    return;
  }
  const auto payload = parseJson(event.data);
  // An event without a usable payload is not set again but still goes through the activation
  // handling below.
  if (payload && payload->is_object() && payload->contains("uid")) setAlarmAgain(*payload);
  const auto& engine = app_.engine;
  // With more than 3600 s played and more than 10 s in the background, activation events are
  // heeded; in every other case they are ignored for 2 s.
  if (shell.Global_isAmazon && engine.Global_TimelineIniciada &&
      engine.Global_TimePlayingTimeline > kAmazonPlayedSeconds &&
      engine.Global_background_time > kAmazonBackgroundSeconds) {
    shell.heedActivationEvents();
    return;
  }
  shell.ignoreActivationEventsFor(kIgnoreActivationSeconds);
}

void Upkeep::setAlarmAgain(const Json& payload) {
  // A missing key yields a null value, which fails the type checks below instead of throwing.
  // `value` needs an object, which the caller has checked.
  const auto id = payload.value("id", Json());
  const auto uid = payload.value("uid", Json());
  const auto seconds = payload.value("seconds", Json());
  if (!id.is_number_integer() || !uid.is_string() || !seconds.is_number_integer()) {
    app_.shell.myTrace(kTraceError, "_AlarmManager_alarmHandler: a payload of the wrong form");
    return;
  }
  const int n = id.get<int>();
  // This alarm has gone off, so a reset that comes before the new registration must not cancel it
  // as if it were still pending.
  if (Global_Alarm_can_setExact)
    if (auto it = Global_Alarms.find(n); it != Global_Alarms.end()) it->second.running = false;
  app_.platform.timers.delayedCallFrames(
      kSetAgainFrames,
      [this, n, text = uid.get<std::string>(), s = seconds.get<int>()] { _AlarmManager_register_alarm(n, text, s); });
}

}  // namespace krw
