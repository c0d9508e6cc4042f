#include "shell/DateText.h"
#include "shell/PlayerApp.h"

namespace krw {

namespace {
constexpr int kLastImplausibleYear = 2023;
constexpr int kQuickClockTries = 10;
constexpr double kQuickClockDelay = 2;
}  // namespace

void Upkeep::traceApp() {
  auto& engine = app_.engine;
  engine.Global_appWorking_time += 1;
  if (app_.shell.Global_isForeground) {
    engine.Global_foreground_time += 1;
    engine.Global_background_time = 0;
  } else {
    engine.Global_background_time += 1;
    engine.Global_foreground_time = 0;
  }
}

void Upkeep::_checkTimeIsUpdated() {
  if (Global_isTimeUpdated) return;
  if (localYear(app_.platform.clock.wallMs()) > kLastImplausibleYear) {
    Global_isTimeUpdated = true;
    app_.shell.myTrace(kTraceInfo, "_checkTimeIsUpdated: the clock is plausible");
    return;
  }
  ++Global_isTimeUpdated_count_tentativas;
  const double delay = Global_isTimeUpdated_count_tentativas < kQuickClockTries
                           ? kQuickClockDelay
                           : static_cast<double>(Global_isTimeUpdated_count_tentativas);
  app_.platform.timers.delayedCall(delay, [this] { _checkTimeIsUpdated(); });
}

}  // namespace krw
