#include <charconv>
#include <cstdint>
#include <cstdio>

#include "engine/Engine.h"
#include "shell/DateText.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr int kLastImplausibleYear = 2023;
constexpr int kQuickClockTries = 10;
constexpr double kQuickClockDelay = 2;
constexpr double kBootAlarmSetUpDelay = 30;
// Holds the day and minute of the last restart at a time of day, so that the run started by it
// does not fire again when it reaches the same minute.
constexpr const char* kFiredMinuteFile = "autorestart_minute";

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// "07:05": the local time of day, hours and minutes with two digits each.
std::string localClockText(int64_t wallMs) {
  const int64_t minutes = floorDiv(floorDiv(wallMs, 1000), 60) + localUtcOffsetMinutes(wallMs);
  const int64_t ofDay = minutes - floorDiv(minutes, 1440) * 1440;
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(ofDay / 60), static_cast<int>(ofDay % 60));
  return text;
}

// An uptime setting allows the restart once the uptime exceeds it; one that is not a number never does.
bool uptimeAllows(const std::optional<std::string>& after, double uptime) {
  if (!after || after->empty()) return true;
  const auto first = after->find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return false;
  const auto last = after->find_last_not_of(" \t\r\n");
  double seconds = 0;
  const char* begin = after->data() + first;
  const char* end = after->data() + last + 1;
  const auto [ptr, ec] = std::from_chars(begin, end, seconds);
  return ec == std::errc() && ptr == end && uptime > seconds;
}

}  // namespace

void Upkeep::traceApp() {
  auto& engine = app_.engine;
  engine.Global_appWorking_time += 1;
  if (engine.Global_TimelineIniciada) engine.traceTimeline();
  if (app_.shell.Global_isForeground) {
    engine.Global_foreground_time += 1;
    engine.Global_background_time = 0;
  } else {
    engine.Global_background_time += 1;
    engine.Global_foreground_time = 0;
  }

  if (app_.shell.closing() || Global_AutoRestart_At_After_Fired) return;
  if (!Global_AutoRestart_At_After_AT || Global_AutoRestart_At_After_AT->empty()) return;
  if (!uptimeAllows(Global_AutoRestart_At_After_AFTER, engine.Global_appWorking_time)) return;
  if (static_cast<int64_t>(engine.Global_appWorking_time) % 2 != 1) return;

  const std::string& at = *Global_AutoRestart_At_After_AT;
  if (at != "1") {
    const int64_t now = app_.platform.clock.wallMs();
    const std::string clock = localClockText(now);
    if (clock != at) return;
    const std::string minuteKey = localDayText(now) + " " + clock;
    if (restartAlreadyFiredThisMinute(minuteKey)) return;
    restartFiredMinute_ = minuteKey;
    app_.store.files.salvarArquivo(kFiredMinuteFile, minuteKey, false);
  }
  Global_AutoRestart_At_After_Fired = true;
  app_.shell.myTrace(kTraceInfo, "traceApp: restart at", at, "after", Global_AutoRestart_At_After_AFTER.value_or(""));
  _set_auto_reiniciar_in_transition(true);
}

bool Upkeep::restartAlreadyFiredThisMinute(const std::string& minuteKey) {
  if (!restartFiredMinute_) restartFiredMinute_ = app_.store.files.lerArquivo(kFiredMinuteFile);
  return *restartFiredMinute_ == minuteKey;
}

void Upkeep::_checkTimeIsUpdated() {
  if (Global_isTimeUpdated) return;
  if (localYear(app_.platform.clock.wallMs()) > kLastImplausibleYear) {
    Global_isTimeUpdated = true;
    app_.shell.myTrace(kTraceInfo, "_checkTimeIsUpdated: the clock is plausible");
    if (app_.shell.Global_wasAutoStarted) {
      app_.platform.timers.delayedCall(kBootAlarmSetUpDelay, [this] { configureInitialAlarmManager(); });
    } else {
      configureInitialAlarmManager();
    }
    return;
  }
  // The k-th failure waits 2 s while k is at most 10, then k - 1 s.
  const int earlierFailures = Global_isTimeUpdated_count_tentativas;
  const double delay = earlierFailures < kQuickClockTries ? kQuickClockDelay : static_cast<double>(earlierFailures);
  app_.platform.timers.delayedCall(delay, [this] { _checkTimeIsUpdated(); });
  ++Global_isTimeUpdated_count_tentativas;
}

}  // namespace krw
